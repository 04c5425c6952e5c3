#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace quillmark {

/// The appearance enumerations, registered with Qt's meta-object system so that QML reads and
/// writes them by name (`Appearance.dark`).
namespace Appearance {
Q_NAMESPACE

/// The user's theme choice.
enum class ThemePreference { system, light, dark };
Q_ENUM_NS(ThemePreference)

/// The scheme actually in force.
enum class ColorScheme { light, dark };
Q_ENUM_NS(ColorScheme)

} // namespace Appearance

using Appearance::ColorScheme;
using Appearance::ThemePreference;

/// Every theme choice, in the order the settings show them.
inline constexpr std::array allThemePreferences{ThemePreference::system, ThemePreference::light,
                                                ThemePreference::dark};

/// The stored and shown name: "system", "light" or "dark".
QString rawValue(ThemePreference preference);

/// The preference named by its exact stored name; any other text names none.
std::optional<ThemePreference> themePreferenceFromRaw(const QString& raw);

} // namespace quillmark

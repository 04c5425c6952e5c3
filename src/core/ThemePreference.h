#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillmark {

/// The user's theme choice.
enum class ThemePreference { system, light, dark };

/// Every theme choice, in the order the settings show them.
inline constexpr std::array allThemePreferences{ThemePreference::system, ThemePreference::light,
                                                ThemePreference::dark};

/// The scheme actually in force.
enum class ColorScheme { light, dark };

/// The stored and shown name: "system", "light" or "dark".
QString rawValue(ThemePreference preference);

/// The preference named by its exact stored name; any other text names none.
std::optional<ThemePreference> themePreferenceFromRaw(const QString& raw);

} // namespace quillmark

/*
 * Maps each ThemePreference to its stored name and back. The reverse lookup scans
 * allThemePreferences through rawValue, so the two directions use the same names.
 */
#include "core/ThemePreference.h"

namespace quillmark {

QString rawValue(ThemePreference preference)
{
    switch (preference) {
    case ThemePreference::light:
        return QStringLiteral("light");
    case ThemePreference::dark:
        return QStringLiteral("dark");
    case ThemePreference::system:
        // system leaves the switch for the shared return; a value outside the enumeration also
        // reads as "system".
        break;
    }
    return QStringLiteral("system");
}

std::optional<ThemePreference> themePreferenceFromRaw(const QString& raw)
{
    for (ThemePreference preference : allThemePreferences) {
        // The match is exact and case-sensitive: "Dark" names no preference.
        if (rawValue(preference) == raw)
            return preference;
    }
    return std::nullopt;
}

} // namespace quillmark

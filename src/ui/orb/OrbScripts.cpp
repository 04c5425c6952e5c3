/*
 * Builds the JavaScript calls the orb's page runs. Each level is clamped to [0, 1] and printed
 * with three decimals regardless of locale, then placed in the quillSetLevels/quillSetActivity
 * call. The theme call is one of two fixed strings.
 */
#include "ui/orb/OrbScripts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillmark::orb {

float clampLevel(float value)
{
    // The negated comparison sends every negative value and both zeros to +0, so -0.0f prints
    // "0.000" rather than "-0.000".
    if (!std::isfinite(value) || !(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

float levelFromReal(double value)
{
    if (std::isfinite(value))
        value = std::clamp(value, -2.0, 2.0);
    return static_cast<float>(value);
}

QString formatLevel(float value)
{
    // std::to_chars never consults a locale; the value is in [0, 1], so "1.000" fits easily.
    char text[16];
    const auto result =
        std::to_chars(text, text + sizeof text, clampLevel(value), std::chars_format::fixed, 3);
    return QString::fromLatin1(text, result.ptr - text);
}

QString levelsScript(float user, float agent, float activity)
{
    return QStringLiteral("quillSetLevels(%1,%2);quillSetActivity(%3);")
        .arg(formatLevel(user), formatLevel(agent), formatLevel(activity));
}

QString themeScript(bool dark)
{
    return dark ? QStringLiteral("quillSetTheme('dark')")
                : QStringLiteral("quillSetTheme('light')");
}

} // namespace quillmark::orb

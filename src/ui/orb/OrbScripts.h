#pragma once

#include <QString>

namespace quillmark::orb {

/// A level for the page: not finite, negative (or negative zero) becomes 0, above 1 becomes 1.
float clampLevel(float value);

/// A QML real as a level: finite values beyond what a float holds (whose conversion would be
/// undefined) are first brought into [-2, 2], which clamps the same; NaN and infinities stay.
float levelFromReal(double value);

/// `value` clamped and printed with exactly three decimals and a decimal point, whatever the
/// C locale or the default QLocale say ("0.250", never "0,250").
QString formatLevel(float value);

/// The per-tick call: `quillSetLevels(u,a);quillSetActivity(x);` with no spaces.
QString levelsScript(float user, float agent, float activity);

/// `quillSetTheme('dark')` or `quillSetTheme('light')`, with no trailing semicolon.
QString themeScript(bool dark);

} // namespace quillmark::orb

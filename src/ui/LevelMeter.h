#pragma once

#include <QList>

namespace quillmark::ui {

/// The number of bars the panel's level meter shows.
inline constexpr int panelMeterBars = 13;

/// Heights of the level meter's bars, from the first to the last. The middle bars are tallest and
/// the outer bars keep 30% of the middle's extra height; an active meter never falls below a 0.04
/// level, an inactive one is a flat row of 3-high dots.
QList<double> levelMeterBarHeights(double level, int bars, bool active);

/// How much the talk button's level ring grows: with the clamped level while listening, not at
/// all otherwise.
double talkRingScale(double level, bool isListening);

} // namespace quillmark::ui

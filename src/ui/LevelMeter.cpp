#include "ui/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace quillmark::ui {

namespace {

/// A level as the views use it: anything not finite counts as silence, as on the orb.
double finiteOrZero(double level)
{
    return std::isfinite(level) ? level : 0.0;
}

} // namespace

QList<double> levelMeterBarHeights(double level, int bars, bool active)
{
    constexpr double dotHeight = 3;
    constexpr double reach = 17;
    constexpr double floorLevel = 0.04;

    QList<double> heights;
    if (bars <= 0)
        return heights;
    heights.reserve(bars);
    const double amplitude = active ? std::max(finiteOrZero(level), floorLevel) * reach : 0.0;
    const double centre = (bars - 1) / 2.0;
    for (int i = 0; i < bars; ++i) {
        // A single bar is its own centre.
        const double distance = centre > 0 ? std::abs(i - centre) / centre : 0.0;
        heights.append(dotHeight + amplitude * (1 - 0.7 * std::pow(distance, 1.7)));
    }
    return heights;
}

double talkRingScale(double level, bool isListening)
{
    if (!isListening)
        return 1.0;
    return 1 + 0.18 * std::clamp(finiteOrZero(level), 0.0, 1.0);
}

} // namespace quillmark::ui

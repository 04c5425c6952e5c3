#pragma once

#include <QRectF>

#include <chrono>

namespace quillmark::highlight {

/// Space between the window's edge and the drawn rectangle, where the glow spreads.
constexpr double margin = 16;
/// The smallest drawn rectangle, in each direction.
constexpr double minimumSide = 10;
/// The shortest time a highlight stays.
constexpr std::chrono::milliseconds minimumDuration{300};

/// The overlay window's frame for a request given in fractions of `screen` (top-left origin,
/// y downwards, as the screen's own coordinates): the requested rectangle, at least 10 by 10,
/// grown by the margin on every side. Nothing is clamped to the screen.
QRectF windowFrame(const QRectF& screen, double x, double y, double width, double height);

/// The rectangle drawn in a window of `size`, and its corner radius; empty when too small.
struct Outline {
    QRectF rect;
    double radius = 0;
};
Outline outline(const QSizeF& windowSize);

/// How long a highlight asked for `durationMs` stays: at least 0.3 s.
std::chrono::milliseconds visibleFor(double durationMs);

} // namespace quillmark::highlight

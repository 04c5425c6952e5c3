/*
 * Turns a highlight request given in fractions of the screen into pixel geometry. `place` cleans
 * and clamps the edges, builds the drawn rectangle and the window around it (grown by the margin
 * and cut to the screen), and picks a corner radius. `ring` derives the window's shape from such a
 * placement for when nothing can be see-through, and `visibleFor` bounds how long a highlight
 * stays. The functions share no state.
 */
#include "desktop/HighlightGeometry.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace quillmark::highlight {

namespace {

// NaN and infinities become 0, so the arithmetic in `place` stays finite.
double number(double value)
{
    return std::isfinite(value) ? value : 0;
}

// An edge in fractions of the screen, at most one screen beyond it.
double edge(double fraction)
{
    return std::clamp(fraction, -1.0, 2.0);
}

// The rounded rectangle is turned into a polygon so the region follows its corners rather than its
// bounding box.
QRegion roundedRegion(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

} // namespace

std::optional<Placement> place(const QRectF& screen, double x, double y, double width,
                               double height)
{
    const double left = edge(number(x));
    const double top = edge(number(y));
    // Right and bottom come from the cleaned origin plus a size of at least 0, clamped afterwards,
    // so a negative width gives a zero-width rectangle that `minimumSide` then widens.
    const double right = edge(number(x) + std::max(number(width), 0.0));
    const double bottom = edge(number(y) + std::max(number(height), 0.0));
    // Example: a 1920 by 1080 screen at (0, 0) with x 0.5, y 0.5, width 0.25 and height 0.1 gives
    // a rectangle at (960, 540) of 480 by 108.
    const QRectF requested(screen.left() + left * screen.width(),
                           screen.top() + top * screen.height(),
                           std::max((right - left) * screen.width(), minimumSide),
                           std::max((bottom - top) * screen.height(), minimumSide));
    // Rounded outwards to whole pixels and intersected with the screen; a request lying wholly off
    // the screen leaves an empty window.
    const QRect window = requested.adjusted(-margin, -margin, margin, margin).toAlignedRect() &
                         screen.toAlignedRect();
    if (window.isEmpty())
        return std::nullopt;
    // A fifth of the shorter side, at most 16: the 480 by 108 example gets 16, a 10 by 10
    // rectangle gets 2.
    const double radius = std::min(std::min(requested.width(), requested.height()) * 0.2, 16.0);
    return Placement{window, requested.translated(-QPointF(window.topLeft())), radius};
}

QRegion ring(const Placement& placement)
{
    // The ring straddles the outline, half its width on each side, and the hole's radius shrinks
    // by that half but never below 0.
    const double half = ringWidth / 2;
    const QRectF outer = placement.outline.adjusted(-half, -half, half, half);
    const QRectF inner = placement.outline.adjusted(half, half, -half, -half);
    QRegion region = roundedRegion(outer, placement.radius + half);
    // A rectangle thinner than the ring has no hole, so the whole outer shape stays.
    if (inner.width() > 0 && inner.height() > 0)
        region -= roundedRegion(inner, std::max(placement.radius - half, 0.0));
    return region & QRect(QPoint(0, 0), placement.window.size());
}

std::chrono::milliseconds visibleFor(double durationMs)
{
    // Non-finite or too-short durations give 300 ms: 120 gives 300 ms, 1500 gives 1500 ms.
    if (!std::isfinite(durationMs) || durationMs < double(minimumDuration.count()))
        return minimumDuration;
    // A day is more than any highlight needs, and keeps the timer's range.
    return std::chrono::milliseconds(qint64(std::min(durationMs, 86'400'000.0)));
}

} // namespace quillmark::highlight

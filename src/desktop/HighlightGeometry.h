#pragma once

#include <QRect>
#include <QRectF>
#include <QRegion>

#include <chrono>
#include <optional>

namespace quillmark::highlight {

/// Space between the window's edge and the drawn rectangle, where the glow spreads.
constexpr double margin = 16;
/// The smallest drawn rectangle, in each direction.
constexpr double minimumSide = 10;
/// The shortest time a highlight stays.
constexpr std::chrono::milliseconds minimumDuration{300};
/// How wide the ring is that stays visible where nothing can be see-through.
constexpr double ringWidth = 4;

/// Where a highlight goes.
struct Placement {
    QRect window;   ///< the overlay window, in screen coordinates, never beyond the screen
    QRectF outline; ///< the drawn rectangle, in the window's coordinates (may reach past it)
    double radius = 0;
    bool operator==(const Placement&) const = default;
};

/// The placement for a request given in fractions of `screen` (top-left origin, y downwards, as
/// the screen's own coordinates): the requested rectangle, at least 10 by 10, and a window that
/// is it grown by the margin on every side, cut to the screen. Nothing when no part of it is on
/// the screen. Values that are not numbers count as 0; edges further than a screen beyond the
/// screen are drawn there, so that no request makes anything larger than three screens.
std::optional<Placement> place(const QRectF& screen, double x, double y, double width,
                               double height);

/// The ring along the outline, in the window's coordinates: the window's shape when no
/// compositing manager can make the rest of it see-through.
QRegion ring(const Placement& placement);

/// How long a highlight asked for `durationMs` stays: at least 0.3 s.
std::chrono::milliseconds visibleFor(double durationMs);

} // namespace quillmark::highlight

#include "desktop/HighlightGeometry.h"

#include <algorithm>
#include <cmath>

namespace quillmark::highlight {

QRectF windowFrame(const QRectF& screen, double x, double y, double width, double height)
{
    const double w = std::max(width * screen.width(), minimumSide);
    const double h = std::max(height * screen.height(), minimumSide);
    const double left = screen.left() + x * screen.width();
    const double top = screen.top() + y * screen.height();
    return {left - margin, top - margin, w + 2 * margin, h + 2 * margin};
}

Outline outline(const QSizeF& windowSize)
{
    const QRectF rect =
        QRectF(QPointF(0, 0), windowSize).adjusted(margin, margin, -margin, -margin);
    if (!(rect.width() > 1) || !(rect.height() > 1))
        return {};
    return {rect, std::min(std::min(rect.width(), rect.height()) * 0.2, 16.0)};
}

std::chrono::milliseconds visibleFor(double durationMs)
{
    if (!std::isfinite(durationMs) || durationMs < double(minimumDuration.count()))
        return minimumDuration;
    // A day is more than any highlight needs, and keeps the timer's range.
    return std::chrono::milliseconds(qint64(std::min(durationMs, 86'400'000.0)));
}

} // namespace quillmark::highlight

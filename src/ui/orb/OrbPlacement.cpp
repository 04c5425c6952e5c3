/*
 * Decides the orb's size and place, and converts the stored origin to and from a settings value.
 * restoredOrigin keeps a stored origin only if the orb's square there overlaps some screen, and
 * otherwise uses defaultOrigin.
 */
#include "ui/orb/OrbPlacement.h"

#include <cmath>

namespace quillmark::orb {

double orbSizeFor(std::optional<double> desktopIconSize)
{
    // NaN, infinity, or any size of 16 or less falls back to defaultOrbSize.
    if (desktopIconSize && std::isfinite(*desktopIconSize) && *desktopIconSize > 16.0)
        return *desktopIconSize;
    return defaultOrbSize;
}

QPointF defaultOrigin(std::optional<QRect> primaryAvailable, double size)
{
    const QRect area = primaryAvailable.value_or(fallbackScreen);
    // QRect::right() is the last column inside the area: the edge itself is right() + 1.
    return {double(area.right()) + 1.0 - size - orbCornerInset,
            double(area.top()) + orbCornerInset};
}

namespace {

std::optional<double> number(const QVariant& value)
{
    // Only numeric types are accepted, so a string "100" is refused even though it converts.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double result = value.toDouble();
        if (std::isfinite(result))
            return result;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QPointF> storedOrigin(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    const std::optional<double> x = number(map.value(QStringLiteral("x")));
    const std::optional<double> y = number(map.value(QStringLiteral("y")));
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

QVariantMap originValue(QPointF origin)
{
    return {{QStringLiteral("x"), origin.x()}, {QStringLiteral("y"), origin.y()}};
}

QPointF restoredOrigin(std::optional<QPointF> stored, const QList<QRect>& screens,
                       std::optional<QRect> primaryAvailable, double size)
{
    if (stored) {
        const QRectF orb(*stored, QSizeF(size, size));
        for (const QRect& screen : screens) {
            // Any overlap with a screen, however small, keeps the stored place.
            if (orb.intersects(QRectF(screen)))
                return *stored;
        }
    }
    return defaultOrigin(primaryAvailable, size);
}

QRectF resizedAboutCentre(const QRectF& frame, double size)
{
    // Keeps the centre fixed. For example, (0, 0, 64, 64) resized to 48 gives (8, 8, 48, 48).
    return {frame.x() + (frame.width() - size) / 2, frame.y() + (frame.height() - size) / 2, size,
            size};
}

} // namespace quillmark::orb

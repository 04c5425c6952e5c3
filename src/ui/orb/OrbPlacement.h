#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QVariant>

#include <optional>

namespace quillmark::orb {

/// The orb's edge when the desktop's icon size cannot be read or is too small to use.
inline constexpr double defaultOrbSize = 64.0;
/// How far the default place sits in from the primary screen's top and right edges.
inline constexpr int orbCornerInset = 24;
/// The screen assumed when there is none.
inline const QRect fallbackScreen(0, 0, 1440, 900);

/// The orb's edge for the desktop's icon size: a size above 16 is used, anything else (or
/// nothing readable) gives 64.
double orbSizeFor(std::optional<double> desktopIconSize);

/// The default place of an orb of `size`: the top-right corner of the primary screen's available
/// area (`fallbackScreen` without a screen), 24 in from the top and from the right. Like every
/// origin here it is the window's top-left corner in screen coordinates, y growing downwards.
QPointF defaultOrigin(std::optional<QRect> primaryAvailable, double size);

/// The origin stored under "quillmark.orbOrigin": a map whose "x" and "y" are finite numbers;
/// anything else is no origin.
std::optional<QPointF> storedOrigin(const QVariant& stored);
/// The value stored for `origin`: {"x": x, "y": y} as doubles.
QVariantMap originValue(QPointF origin);

/// Where the orb starts: the stored origin, unchanged, while an orb of `size` there would be at
/// least partly on one of `screens`; the default place otherwise (no stored origin, or a screen
/// it was on is gone). The stored value itself is left alone: once that screen is back, the orb
/// is back there.
QPointF restoredOrigin(std::optional<QPointF> stored, const QList<QRect>& screens,
                       std::optional<QRect> primaryAvailable, double size);

/// `frame` resized to `size` by `size` about its centre.
QRectF resizedAboutCentre(const QRectF& frame, double size);

} // namespace quillmark::orb

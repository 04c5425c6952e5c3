/*
 * Paints the status item's image and gathers its scaled copies into one icon. drawStatusIcon
 * scales the painter before drawing, so the same 18-unit geometry gives an 18-pixel image at scale
 * 1 and a 36-pixel one at scale 2; statusIcon draws both and adds them to one QIcon.
 */
#include "app/StatusIcon.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

namespace quillmark {

QImage drawStatusIcon(int scale)
{
    constexpr qreal side = 18;
    QImage image(int(side * scale), int(side * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);

    const QRectF bounds(0, 0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(bounds.adjusted(0.5, 0.5, -0.5, -0.5));

    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    const QString initial = QStringLiteral("Q");
    const QSizeF size(metrics.horizontalAdvance(initial), metrics.height());
    // The text box's top-left is the centre minus half its measured width and height, and because
    // drawText places text by its baseline, the ascent is added back below.
    const QPointF topLeft = bounds.center() - QPointF(size.width() / 2, size.height() / 2);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), initial);
    return image;
}

QIcon statusIcon()
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap = QPixmap::fromImage(drawStatusIcon(scale));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace quillmark

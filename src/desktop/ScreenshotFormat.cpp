#include "desktop/ScreenshotFormat.h"

#include <QBuffer>

#include <cmath>

namespace quillmark::screenshot {

QSize captureSize(const QSize& display)
{
    if (display.width() <= 0 || display.height() <= 0)
        return {};
    const double scale = std::min(double(targetWidth) / display.width(), 1.0);
    return {int(std::round(display.width() * scale)), int(std::round(display.height() * scale))};
}

std::optional<QSize> downscaledSize(const QSize& image, int toWidth)
{
    if (image.width() < 1 || toWidth >= image.width())
        return std::nullopt;
    const double factor = double(toWidth) / image.width();
    const QSize size(int(factor * image.width()), int(factor * image.height()));
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    return size;
}

QByteArray jpegBase64(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG", jpegQuality))
        return {};
    return jpeg.toBase64();
}

} // namespace quillmark::screenshot

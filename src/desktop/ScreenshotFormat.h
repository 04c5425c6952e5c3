#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace quillmark::screenshot {

/// The widest a screenshot is sent, in pixels.
constexpr int targetWidth = 1400;
/// JPEG quality, 0 to 100.
constexpr int jpegQuality = 60;

/// The size a display is captured at: scaled down to at most 1400 wide, never up; each side
/// rounded to the nearest pixel, halves away from zero.
QSize captureSize(const QSize& display);

/// The size an image of `image` pixels is scaled down to for `toWidth`: nothing when it is not
/// wider than that, or when a side would be less than one pixel.
std::optional<QSize> downscaledSize(const QSize& image, int toWidth);

/// The image as JPEG at the screenshot quality, in standard Base64 without line breaks; empty
/// when encoding failed.
QByteArray jpegBase64(const QImage& image);

} // namespace quillmark::screenshot

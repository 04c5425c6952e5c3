// The numbers of the highlight and the screenshot.
#include "desktop/HighlightGeometry.h"
#include "desktop/ScreenshotFormat.h"

#include <gtest/gtest.h>

namespace {

using namespace quillmark;
using namespace std::chrono_literals;

TEST(HighlightGeometry, WindowFramesAroundTheRequestedRegion)
{
    const QRectF screen(0, 0, 1920, 1080);
    const struct {
        const char* name;
        QRectF screen;
        double x, y, width, height;
        QRectF frame;
    } cases[] = {
        {"whole screen", screen, 0, 0, 1, 1, QRectF(-16, -16, 1952, 1112)},
        {"an empty request at the centre is 10 by 10", screen, 0.5, 0.5, 0, 0,
         QRectF(944, 524, 42, 42)},
        {"a region", screen, 0.25, 0.1, 0.5, 0.2, QRectF(464, 92, 992, 248)},
        {"off the screen is not clamped", screen, 0.9, 0.9, 0.5, 0.5, QRectF(1712, 956, 992, 572)},
        {"a screen not at the origin", QRectF(1920, 200, 1280, 1024), 0, 0, 0.5, 0.5,
         QRectF(1904, 184, 672, 544)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(highlight::windowFrame(c.screen, c.x, c.y, c.width, c.height), c.frame);
    }
}

TEST(HighlightGeometry, TheOutlineIsTheRequestWithACornerRadius)
{
    const highlight::Outline big = highlight::outline(QSizeF(992, 248));
    EXPECT_EQ(big.rect, QRectF(16, 16, 960, 216));
    EXPECT_DOUBLE_EQ(big.radius, 16);
    const highlight::Outline small = highlight::outline(QSizeF(42, 42));
    EXPECT_EQ(small.rect, QRectF(16, 16, 10, 10));
    EXPECT_DOUBLE_EQ(small.radius, 2);
    EXPECT_TRUE(highlight::outline(QSizeF(33, 100)).rect.isEmpty()) << "one point wide: nothing";
}

TEST(HighlightGeometry, AHighlightStaysAtLeastThreeTenthsOfASecond)
{
    EXPECT_EQ(highlight::visibleFor(0), 300ms);
    EXPECT_EQ(highlight::visibleFor(100), 300ms);
    EXPECT_EQ(highlight::visibleFor(-5), 300ms);
    EXPECT_EQ(highlight::visibleFor(2500), 2500ms);
    EXPECT_EQ(highlight::visibleFor(std::nan("")), 300ms);
    EXPECT_EQ(highlight::visibleFor(1e300), 86'400'000ms);
}

TEST(ScreenshotFormat, CaptureAtMostFourteenHundredWide)
{
    EXPECT_EQ(screenshot::captureSize(QSize(1512, 982)), QSize(1400, 909));
    EXPECT_EQ(screenshot::captureSize(QSize(1920, 1080)), QSize(1400, 788));
    EXPECT_EQ(screenshot::captureSize(QSize(2800, 1800)), QSize(1400, 900));
    EXPECT_EQ(screenshot::captureSize(QSize(1280, 800)), QSize(1280, 800)) << "never larger";
    EXPECT_EQ(screenshot::captureSize(QSize(1400, 900)), QSize(1400, 900));
    EXPECT_FALSE(screenshot::captureSize(QSize(0, 0)).isValid());

    EXPECT_EQ(screenshot::downscaledSize(QSize(2800, 1800), 1400), QSize(1400, 900));
    EXPECT_FALSE(screenshot::downscaledSize(QSize(1400, 900), 1400).has_value());
    EXPECT_FALSE(screenshot::downscaledSize(QSize(0, 10), 1400).has_value());
    EXPECT_FALSE(screenshot::downscaledSize(QSize(100000, 1), 1400).has_value());
}

TEST(ScreenshotFormat, JpegInBase64)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray text = screenshot::jpegBase64(image);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains('\n'));
    const QByteArray jpeg = QByteArray::fromBase64(text);
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8"));
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(64, 32));
    EXPECT_TRUE(screenshot::jpegBase64(QImage()).isEmpty());
}

} // namespace

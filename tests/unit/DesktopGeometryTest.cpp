// The numbers of the highlight and the screenshot.
#include "desktop/HighlightGeometry.h"
#include "desktop/ScreenshotFormat.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace quillmark;
using namespace std::chrono_literals;

TEST(HighlightGeometry, TheWindowFramesTheRegionWithinTheScreen)
{
    // Rows are traced on this screen. For example, 0.25, 0.1, 0.5, 0.2 gives a region at 480,108
    // of 960 by 216. The window adds a 16-pixel margin on each side, giving 464,92 and 992 by 248,
    // and the outline sits at 16,16 inside it.
    const QRectF screen(0, 0, 1920, 1080);
    const double huge = 1e308;
    const double nan = std::nan("");
    const struct {
        const char* name;
        QRectF screen;
        double x, y, width, height;
        QRect window;
        QRectF outline;
        double radius;
    } cases[] = {
        {"a region", screen, 0.25, 0.1, 0.5, 0.2, QRect(464, 92, 992, 248),
         QRectF(16, 16, 960, 216), 16},
        {"an empty request at the centre is 10 by 10", screen, 0.5, 0.5, 0, 0,
         QRect(944, 524, 42, 42), QRectF(16, 16, 10, 10), 2},
        {"a negative size counts as none", screen, 0.5, 0.5, -1, -1, QRect(944, 524, 42, 42),
         QRectF(16, 16, 10, 10), 2},
        {"the whole screen: the window stops at its edges", screen, 0, 0, 1, 1,
         QRect(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), 16},
        {"partly off the screen: cut at its edge", screen, 0.9, 0.9, 0.5, 0.5,
         QRect(1712, 956, 208, 124), QRectF(16, 16, 960, 540), 16},
        {"a hundred screens: one screen beyond each edge is drawn", screen, -50, -50, 100, 100,
         QRect(0, 0, 1920, 1080), QRectF(-1920, -1080, 5760, 3240), 16},
        {"sizes beyond any number", screen, 0.5, 0.5, huge, huge, QRect(944, 524, 976, 556),
         QRectF(16, 16, 2880, 1620), 16},
        {"not numbers count as 0", screen, nan, nan, nan, 0.5, QRect(0, 0, 26, 556),
         QRectF(0, 0, 10, 540), 2},
        {"a screen not at the origin", QRectF(1920, 200, 1280, 1024), 0, 0, 0.5, 0.5,
         QRect(1920, 200, 656, 528), QRectF(0, 0, 640, 512), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<highlight::Placement> placement =
            highlight::place(c.screen, c.x, c.y, c.width, c.height);
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->window, c.window);
        EXPECT_EQ(placement->outline, c.outline);
        EXPECT_DOUBLE_EQ(placement->radius, c.radius);
        // Every window must lie within the screen's pixel rectangle.
        EXPECT_TRUE(c.screen.toAlignedRect().contains(placement->window));
    }
    // With x at 3 the region starts two screens to the right, so there is no placement.
    EXPECT_FALSE(highlight::place(screen, 3, 0.5, 0.2, 0.2)) << "nothing of it on the screen";
    EXPECT_FALSE(highlight::place(screen, 0.5, -huge, 0.2, 0.2));
}

TEST(HighlightGeometry, TheRingKeepsTheRegionInsideClear)
{
    const highlight::Placement placement =
        *highlight::place(QRectF(0, 0, 1920, 1080), 0.25, 0.1, 0.5, 0.2);
    // The ring is the set of pixels that are drawn. Pixels inside the outline and in the margin
    // must stay clear.
    const QRegion ring = highlight::ring(placement);
    // The outline runs at x 16 to 976 and y 16 to 232 in the window.
    for (const QPoint inside : {QPoint(496, 124), QPoint(30, 30), QPoint(960, 220)})
        EXPECT_FALSE(ring.contains(inside)) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(2, 2), QPoint(5, 124), QPoint(990, 240)})
        EXPECT_FALSE(ring.contains(outside)) << outside.x() << "," << outside.y();
    // The outline's far edges at 976 and 232 are exclusive, so 975 and 231 are its last drawn
    // column and row.
    for (const QPoint onIt : {QPoint(16, 124), QPoint(496, 16), QPoint(975, 124), QPoint(496, 231)})
        EXPECT_TRUE(ring.contains(onIt)) << onIt.x() << "," << onIt.y();

    // The smallest highlight still has its middle clear.
    const QRegion small =
        highlight::ring(*highlight::place(QRectF(0, 0, 1920, 1080), 0.5, 0.5, 0, 0));
    EXPECT_TRUE(small.contains(QPoint(16, 21)));
    EXPECT_FALSE(small.contains(QPoint(21, 21)));
    // The 10-pixel outline at 16 to 26 gives a ring from 14 to 28, so the drawn band reaches 2
    // pixels outside the outline and leaves the centre at 21,21 clear.
    EXPECT_EQ(small.boundingRect(), QRect(14, 14, 14, 14));
}

TEST(HighlightGeometry, AHighlightStaysAtLeastThreeTenthsOfASecond)
{
    // The duration is at least 300 ms: small, negative and NaN values all become 300. The largest
    // values are capped at 86,400,000 ms, one day.
    EXPECT_EQ(highlight::visibleFor(0), 300ms);
    EXPECT_EQ(highlight::visibleFor(100), 300ms);
    EXPECT_EQ(highlight::visibleFor(-5), 300ms);
    EXPECT_EQ(highlight::visibleFor(2500), 2500ms);
    EXPECT_EQ(highlight::visibleFor(std::nan("")), 300ms);
    EXPECT_EQ(highlight::visibleFor(1e300), 86'400'000ms);
}

TEST(ScreenshotFormat, CaptureAtMostFourteenHundredWide)
{
    // The width is scaled to 1400 and the height rounded. For example, 1080 × 1400 / 1920 = 787.5
    // becomes 788, and 982 × 1400 / 1512 ≈ 909.3 becomes 909. Anything 1400 wide or less is kept
    // as it is, and an empty size gives an invalid one.
    EXPECT_EQ(screenshot::captureSize(QSize(1512, 982)), QSize(1400, 909));
    EXPECT_EQ(screenshot::captureSize(QSize(1920, 1080)), QSize(1400, 788));
    EXPECT_EQ(screenshot::captureSize(QSize(2800, 1800)), QSize(1400, 900));
    EXPECT_EQ(screenshot::captureSize(QSize(1280, 800)), QSize(1280, 800)) << "never larger";
    EXPECT_EQ(screenshot::captureSize(QSize(1400, 900)), QSize(1400, 900));
    EXPECT_FALSE(screenshot::captureSize(QSize(0, 0)).isValid());

    // There is no downscaled size when no shrink is needed or when a side is zero. 100000 by 1
    // would scale its height to about 0.014, which rounds to nothing, so it is also refused.
    EXPECT_EQ(screenshot::downscaledSize(QSize(2800, 1800), 1400), QSize(1400, 900));
    EXPECT_FALSE(screenshot::downscaledSize(QSize(1400, 900), 1400).has_value());
    EXPECT_FALSE(screenshot::downscaledSize(QSize(0, 10), 1400).has_value());
    EXPECT_FALSE(screenshot::downscaledSize(QSize(100000, 1), 1400).has_value());
}

TEST(ScreenshotFormat, JpegInBase64)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The result must be single-line base64 that decodes to data starting with the JPEG
    // start-of-image marker and keeping the picture's size.
    const QByteArray text = screenshot::jpegBase64(image);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains('\n'));
    const QByteArray jpeg = QByteArray::fromBase64(text);
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8"));
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(64, 32));
    // A null image yields no text.
    EXPECT_TRUE(screenshot::jpegBase64(QImage()).isEmpty());
}

} // namespace

#include "app/StatusIcon.h"

#include <QColor>
#include <QRect>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

/// The box around the dark (letter) pixels of `image`.
QRect inkBounds(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.lightness() < 80)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

class StatusIconTest : public ::testing::TestWithParam<int> {};

TEST_P(StatusIconTest, WhiteDiscWithADarkLetterInTheMiddle)
{
    const int scale = GetParam();
    const QImage image = drawStatusIcon(scale).convertToFormat(QImage::Format_ARGB32);
    const int side = 18 * scale;
    ASSERT_EQ(image.size(), QSize(side, side));

    // Outside the disc: the corners are see-through.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    // Inside the disc, away from the letter: opaque white, also near its rim.
    for (const QPoint inside : {QPoint(side / 2, scale * 2), QPoint(scale * 2, side / 2),
                                QPoint(side / 2, side - 1 - scale * 2)})
        EXPECT_EQ(image.pixelColor(inside), QColor(Qt::white)) << inside.x() << "," << inside.y();

    // The letter is black, of a bold letter's size, and centred within a unit.
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.height(), 7 * scale);
    EXPECT_LE(ink.height(), 13 * scale);
    const QPointF inkCentre = QRectF(ink).center();
    EXPECT_NEAR(inkCentre.x(), side / 2.0, scale * 1.0);
    EXPECT_NEAR(inkCentre.y(), side / 2.0, scale * 1.5);
}

INSTANTIATE_TEST_SUITE_P(Scales, StatusIconTest, ::testing::Values(1, 2));

TEST(StatusIconSetTest, OffersBothSizes)
{
    const QList<QSize> sizes = statusIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(18, 18)));
    EXPECT_TRUE(sizes.contains(QSize(36, 36)));
}

} // namespace
} // namespace quillmark

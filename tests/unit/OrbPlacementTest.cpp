// Where the floating orb goes and how big it is.
#include "ui/orb/OrbPlacement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace quillmark::orb {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The icon size is used only when it is above 16. Missing, 16 itself, 0, negative and NaN all give
// 64, while 16.5 is kept.
TEST(OrbPlacement, TheOrbTakesTheDesktopIconSizeAbove16Else64)
{
    const struct {
        std::optional<double> iconSize;
        double expected;
    } cases[] = {
        {std::nullopt, 64}, {48, 48},  {16, 64}, {16.5, 16.5}, {0, 64},
        {-48, 64},          {nan, 64}, {96, 96},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orbSizeFor(c.iconSize), c.expected) << "icon size " << c.iconSize.value_or(-1.0);
}

// x is the right edge minus the size minus 24: 0+1440-64-24 = 1352 and 1920+1280-64-24 = 3112. y
// is the top plus 24: 25+24 = 49. With no available rect, the result for size 64 is (1352,24).
TEST(OrbPlacement, TheDefaultPlaceIsTheTopRightCorner24InInTopLeftCoordinates)
{
    const struct {
        std::optional<QRect> available;
        double size;
        QPointF expected;
    } cases[] = {
        // A panel 25 high along the top: 1440 - 64 - 24 across, 25 + 24 down.
        {QRect(0, 25, 1440, 875), 64, {1352, 49}},
        {QRect(0, 25, 1440, 875), 48, {1368, 49}},
        // A primary screen right of another one.
        {QRect(1920, 0, 1280, 800), 64, {3112, 24}},
        {std::nullopt, 64, {1352, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultOrigin(c.available, c.size), c.expected)
            << "available " << c.available.value_or(QRect()).x() << "," << c.size;
}

// Only a map whose x and y are both numbers, and not NaN, gives an origin. Integers pass; a
// numeric string, a missing y, a plain string and a null variant give nullopt.
TEST(OrbPlacement, AStoredOriginNeedsNumericXAndY)
{
    const struct {
        QVariant stored;
        std::optional<QPointF> expected;
    } cases[] = {
        {QVariantMap{{QStringLiteral("x"), 100.5}, {QStringLiteral("y"), 200.0}},
         QPointF(100.5, 200)},
        {QVariantMap{{QStringLiteral("x"), 100}, {QStringLiteral("y"), -20}}, QPointF(100, -20)},
        {QVariantMap{{QStringLiteral("x"), QStringLiteral("100")}, {QStringLiteral("y"), 200.0}},
         std::nullopt},
        {QVariantMap{{QStringLiteral("x"), 100.0}}, std::nullopt},
        {QVariantMap{{QStringLiteral("x"), nan}, {QStringLiteral("y"), 1.0}}, std::nullopt},
        {QVariant(QStringLiteral("100,200")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedOrigin(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST(OrbPlacement, AnOriginSurvivesBeingStored)
{
    // originValue and storedOrigin round-trip fractional and negative coordinates unchanged.
    EXPECT_EQ(storedOrigin(originValue({1352.5, -12})), QPointF(1352.5, -12));
}

// The stored point is kept while the 64-square there overlaps a screen. At (-63,-63) only pixel
// (0,0) is on screen, while (-64,0) has its right edge at 0. x 3400 is past 1440+1920 = 3360, and
// y 1100 is below both screens, so those fall back to the corner.
TEST(OrbPlacement, TheStoredOriginIsUsedWhileTheOrbWouldBeOnSomeScreen)
{
    const QList<QRect> screens = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1080)};
    const QRect available(0, 25, 1440, 875);
    const QPointF corner(1352, 49);
    const struct {
        const char* what;
        std::optional<QPointF> stored;
        QPointF expected;
    } cases[] = {
        {"nothing stored", std::nullopt, corner},
        {"on the first screen", QPointF(100, 100), QPointF(100, 100)},
        {"on the second screen", QPointF(3000, 1000), QPointF(3000, 1000)},
        {"partly above the top", QPointF(100, -40), QPointF(100, -40)},
        {"one pixel on screen", QPointF(-63, -63), QPointF(-63, -63)},
        {"just off the top-left", QPointF(-64, 0), corner},
        {"beyond the second screen (unplugged)", QPointF(3400, 500), corner},
        {"below every screen", QPointF(500, 1100), corner},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restoredOrigin(c.stored, screens, available, 64), c.expected) << c.what;
    // With no screens, any stored point falls back to the default origin; a missing available rect
    // gives (1352,24).
    EXPECT_EQ(restoredOrigin(QPointF(100, 100), {}, std::nullopt, 64), QPointF(1352, 24))
        << "without a screen";
}

TEST(OrbPlacement, ResizingKeepsTheCentre)
{
    // The centre stays at 132: 132-80/2 = 92, then 132-48/2 = 108.
    EXPECT_EQ(resizedAboutCentre(QRectF(100, 100, 64, 64), 80), QRectF(92, 92, 80, 80));
    EXPECT_EQ(resizedAboutCentre(QRectF(92, 92, 80, 80), 48), QRectF(108, 108, 48, 48));
}

} // namespace
} // namespace quillmark::orb

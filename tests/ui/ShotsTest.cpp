// The screenshot program writes every view in both schemes at its own size, and none is blank.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// Whether the image holds a drawing: pixels far from its first pixel's colour in some place.
bool hasDrawing(const QImage& image)
{
    const QColor first = image.pixelColor(0, 0);
    int differing = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - first.red()) + std::abs(c.green() - first.green()) +
                    std::abs(c.blue() - first.blue()) >
                60)
                ++differing;
        }
    }
    return differing > 200;
}

int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

/// Whether the header's bottom rule runs from the left edge to the right one: a row below the
/// header that differs from the header's own colour near both edges, alike at both. A view shot
/// before its layout finished is narrower than its window, and its rule stops short.
bool headerRuleSpansTheWidth(const QImage& image)
{
    const int left = 10;
    const int right = image.width() - 10;
    for (int y = 30; y < 100; ++y) {
        const QColor l = image.pixelColor(left, y);
        const QColor r = image.pixelColor(right, y);
        if (distance(l, image.pixelColor(left, 5)) > 8 &&
            distance(r, image.pixelColor(right, 5)) > 8 && distance(l, r) <= 8)
            return true;
    }
    return false;
}

TEST(Shots, EveryViewIsRenderedAtItsSizeInBothSchemes)
{
    QTemporaryDir out;
    QProcess shots;
    shots.setProcessChannelMode(QProcess::ForwardedChannels);
    shots.start(QStringLiteral(QUILLMARK_SHOTS_PATH), {out.path()});
    ASSERT_TRUE(shots.waitForFinished(120000));
    ASSERT_EQ(shots.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(shots.exitCode(), 0);

    const struct {
        const char* name;
        QSize size;
        bool hasHeader;
    } views[] = {
        {"panel-signed-in", {360, 640}, true},       {"panel-empty", {360, 640}, true},
        {"panel-speaker-warning", {360, 640}, true}, {"settings-billing", {360, 520}, true},
        {"settings-no-billing", {360, 520}, true},   {"onboarding-1", {360, 580}, false},
        {"onboarding-2", {360, 580}, false},         {"signed-out", {360, 640}, true},
    };
    for (const auto& view : views) {
        for (const char* scheme : {"light", "dark"}) {
            const QString path = out.filePath(
                QStringLiteral("%1-%2.png").arg(QLatin1String(view.name), QLatin1String(scheme)));
            SCOPED_TRACE(path.toStdString());
            const QImage image(path);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), view.size);
            EXPECT_TRUE(hasDrawing(image));
            if (view.hasHeader) {
                EXPECT_TRUE(headerRuleSpansTheWidth(image)) << "shot before its layout finished";
            }
        }
    }
}

} // namespace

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
    } views[] = {
        {"panel-signed-in", {360, 640}},       {"panel-empty", {360, 640}},
        {"panel-speaker-warning", {360, 640}}, {"settings-billing", {360, 520}},
        {"settings-no-billing", {360, 520}},   {"onboarding-1", {360, 580}},
        {"onboarding-2", {360, 580}},          {"signed-out", {360, 640}},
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
        }
    }
}

} // namespace

// The desktop effects on the X server and session bus that scripts/test starts: Xvfb at
// 1920x1080, a private bus, and a notification service that records what it is sent.
#include "desktop/HighlightOverlay.h"
#include "desktop/Notifications.h"
#include "desktop/ScreenCapture.h"
#include "desktop/ScreenshotFormat.h"
#include "support/ManualScheduler.h"
#include "support/WaitFor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

TEST(Desktop, RunsOnTheTestDisplay)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "these tests need the X server that scripts/test starts";
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
}

TEST(Desktop, AScreenshotIsAJpegOfTheSentSize)
{
    ManualScheduler scheduler;
    ScreenCapture capture(scheduler);
    ASSERT_TRUE(capture.hasPermission());
    std::optional<QString> text;
    bool answered = false;
    capture.screenshotBase64([&](std::optional<QString> image) {
        text = std::move(image);
        answered = true;
    });
    EXPECT_FALSE(answered) << "captured as a main-thread task";
    scheduler.runPending();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(text.has_value());
    const QByteArray jpeg = QByteArray::fromBase64(text->toLatin1());
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), screenshot::captureSize(screen));
}

TEST(Desktop, TheHighlightWindowCoversTheRegionAndHidesOnTime)
{
    ManualScheduler scheduler;
    HighlightOverlay overlay(scheduler);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    overlay.show(0.25, 0.1, 0.5, 0.2, 2000);
    ASSERT_NE(overlay.window(), nullptr);
    ASSERT_TRUE(waitFor([&] { return overlay.window()->isExposed(); }, 5s));
    EXPECT_EQ(overlay.window()->geometry(),
              QRect(screen.width() / 4 - 16, screen.height() / 10 - 16, screen.width() / 2 + 32,
                    screen.height() / 5 + 32));
    EXPECT_TRUE(overlay.window()->flags().testFlag(Qt::WindowTransparentForInput));

    // A second highlight a second later moves the window and restarts the timer.
    scheduler.advance(1000ms);
    overlay.show(0.5, 0.5, 0, 0, 2000);
    EXPECT_EQ(overlay.window()->geometry().topLeft(),
              QPoint(screen.width() / 2 - 16, screen.height() / 2 - 16));
    scheduler.advance(1999ms);
    EXPECT_TRUE(overlay.window()->isVisible()) << "the first hide never runs";
    scheduler.advance(1ms);
    EXPECT_FALSE(overlay.window()->isVisible());

    overlay.show(0, 0, 1, 1, 0);
    EXPECT_TRUE(overlay.window()->isVisible());
    scheduler.advance(299ms);
    EXPECT_TRUE(overlay.window()->isVisible());
    scheduler.advance(1ms);
    EXPECT_FALSE(overlay.window()->isVisible()) << "at least 0.3 s";
}

/// The calls the test notification service received.
QList<QVariantList> notifyCalls()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
    call << QStringLiteral("Notify");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // a(tav): a timestamp and the call's arguments.
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        qulonglong timestamp = 0;
        QVariantList arguments;
        argument.beginStructure();
        argument >> timestamp;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant value;
            argument >> value;
            arguments.append(value.variant());
        }
        argument.endArray();
        argument.endStructure();
        calls.append(arguments);
    }
    argument.endArray();
    return calls;
}

TEST(Desktop, NotificationsReachTheServiceEachAsNew)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    Notifications notifications;
    notifications.requestAuthorization();
    ASSERT_TRUE(waitFor([&] { return notifications.serverAvailable(); }, 10s))
        << "these tests need the notification service that scripts/test starts";
    const qsizetype before = notifyCalls().size();
    notifications.post(QStringLiteral("Done"), QStringLiteral("Sent the email."));
    notifications.post(QStringLiteral("Done"), QStringLiteral("Sent the email."));
    ASSERT_TRUE(waitFor([&] { return notifyCalls().size() >= before + 2; }, 10s));
    ASSERT_TRUE(waitFor([&] { return notifications.pendingCalls() == 0; }, 10s))
        << "every call is answered";

    const QList<QVariantList> calls = notifyCalls().mid(before);
    for (const QVariantList& call : calls) {
        ASSERT_EQ(call.size(), 8);
        EXPECT_EQ(call[0].toString(), QStringLiteral("Quillmark"));
        EXPECT_EQ(call[1].toUInt(), 0u) << "replaces nothing: identical ones all show";
        EXPECT_EQ(call[3].toString(), QStringLiteral("Done"));
        EXPECT_EQ(call[4].toString(), QStringLiteral("Sent the email."));
        const QDBusArgument hints = call[6].value<QDBusArgument>();
        QVariantMap map;
        hints >> map;
        EXPECT_EQ(map.value(QStringLiteral("sound-name")).toString(),
                  QStringLiteral("message-new-instant"));
    }
}

/// Runs quillmarkctl to its end.
std::pair<int, QByteArray> quillmarkctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUILLMARKCTL_PATH), arguments);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput() + process.readAllStandardError()};
}

TEST(Desktop, QuillmarkctlScreenshotHighlightAndNotify)
{
    QTemporaryDir folder;
    const QString jpeg = folder.filePath(QStringLiteral("shot.jpg"));
    const auto [shotCode, shotOutput] =
        quillmarkctl({QStringLiteral("screenshot"), QStringLiteral("--out"), jpeg});
    EXPECT_EQ(shotCode, 0) << shotOutput.toStdString();
    const QSize sent = screenshot::captureSize(QGuiApplication::primaryScreen()->geometry().size());
    EXPECT_EQ(QImage(jpeg, "JPEG").size(), sent);
    EXPECT_TRUE(shotOutput.startsWith(
        QStringLiteral("%1x%2 ").arg(sent.width()).arg(sent.height()).toUtf8()));

    const auto [highlightCode, highlightOutput] =
        quillmarkctl({QStringLiteral("highlight"), QStringLiteral("0.1"), QStringLiteral("0.1"),
                      QStringLiteral("0.2"), QStringLiteral("0.2"), QStringLiteral("200")});
    EXPECT_EQ(highlightCode, 0) << highlightOutput.toStdString();

    const qsizetype before = notifyCalls().size();
    const auto [notifyCode, notifyOutput] = quillmarkctl(
        {QStringLiteral("notify"), QStringLiteral("Hello"), QStringLiteral("from a script")});
    EXPECT_EQ(notifyCode, 0) << notifyOutput.toStdString();
    ASSERT_EQ(notifyCalls().size(), before + 1);
    EXPECT_EQ(notifyCalls().last()[3].toString(), QStringLiteral("Hello"));

    EXPECT_EQ(quillmarkctl({QStringLiteral("highlight"), QStringLiteral("1")}).first, 2);
}

} // namespace
} // namespace quillmark::testing

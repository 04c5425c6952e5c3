// The desktop effects on the X server and session bus that scripts/test starts: Xvfb at
// 1920x1080, a private bus, and a notification service that records what it is sent.
#include "desktop/HighlightOverlay.h"
#include "desktop/Notifications.h"
#include "desktop/ScreenCapture.h"
#include "desktop/ScreenshotFormat.h"
#include "support/ManualScheduler.h"
#include "support/PrivateXServer.h"
#include "support/WaitFor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

TEST(Desktop, RunsOnTheTestDisplay)
{
    // ASSERT only ends this test; the others do not depend on it.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "these tests need the X server that scripts/test starts";
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
}

TEST(Desktop, AScreenshotIsAJpegOfTheSentSize)
{
    // ManualScheduler runs queued tasks only when the test says so, which makes the capture's
    // timing visible.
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
    // A JPEG starts with the start-of-image marker FF D8.
    const QByteArray jpeg = QByteArray::fromBase64(text->toLatin1());
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The sent image has the size captureSize derives from the screen, which need not be the
    // screen's own size.
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), screenshot::captureSize(screen));
}

TEST(Desktop, AScreenshotQueuedWhenTheCaptureGoesIsDropped)
{
    // A program that is ending runs its event loop once more after the capture has gone.
    ManualScheduler scheduler;
    auto capture = std::make_unique<ScreenCapture>(scheduler);
    bool answered = false;
    capture->screenshotBase64([&](std::optional<QString>) { answered = true; });
    // The capture is destroyed while its task is still queued; the task must then run without
    // calling back.
    capture.reset();
    scheduler.runPending();
    EXPECT_FALSE(answered);
}

TEST(Desktop, TheHighlightWindowCoversTheRegionAndHidesOnTime)
{
    ManualScheduler scheduler;
    HighlightOverlay overlay(scheduler);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    overlay.show(0.25, 0.1, 0.5, 0.2, 2000);
    ASSERT_NE(overlay.window(), nullptr);
    ASSERT_TRUE(waitFor([&] { return overlay.window()->isExposed(); }, 5s));
    // The window is the region plus a 16 px margin on each side. On 1920x1080, (0.25, 0.1, 0.5,
    // 0.2) gives x 480−16 = 464, y 108−16 = 92, width 960+32 = 992 and height 216+32 = 248.
    EXPECT_EQ(overlay.window()->geometry(),
              QRect(screen.width() / 4 - 16, screen.height() / 10 - 16, screen.width() / 2 + 32,
                    screen.height() / 5 + 32));
    EXPECT_TRUE(overlay.window()->flags().testFlag(Qt::WindowTransparentForInput));

    // A second highlight a second later moves the window and restarts the timer.
    scheduler.advance(1000ms);
    overlay.show(0.5, 0.5, 0, 0, 2000);
    // A region of zero size at the centre leaves only the margin: the top left is (960−16, 540−16)
    // = (944, 524) on 1920x1080.
    EXPECT_EQ(overlay.window()->geometry().topLeft(),
              QPoint(screen.width() / 2 - 16, screen.height() / 2 - 16));
    // The first show's hide would have fallen 1000 ms into this wait. The window stays until 2000
    // ms after the second show.
    scheduler.advance(1999ms);
    EXPECT_TRUE(overlay.window()->isVisible()) << "the first hide never runs";
    scheduler.advance(1ms);
    EXPECT_FALSE(overlay.window()->isVisible());

    // A duration of 0 still keeps the highlight up for 300 ms, as the next steps check.
    overlay.show(0, 0, 1, 1, 0);
    EXPECT_TRUE(overlay.window()->isVisible());
    scheduler.advance(299ms);
    EXPECT_TRUE(overlay.window()->isVisible());
    scheduler.advance(1ms);
    EXPECT_FALSE(overlay.window()->isVisible()) << "at least 0.3 s";
}

TEST(Desktop, AHighlightNeverReachesBeyondTheScreen)
{
    ManualScheduler scheduler;
    HighlightOverlay overlay(scheduler);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A region a hundred screens wide, and one that hangs off the bottom right corner.
    overlay.show(-50, -50, 100, 100, 1000);
    ASSERT_NE(overlay.window(), nullptr);
    ASSERT_TRUE(waitFor([&] { return overlay.window()->isExposed(); }, 5s));
    // The region and its margin are both clipped, so the window is exactly the screen.
    EXPECT_EQ(overlay.window()->geometry(), screen);
    overlay.show(0.9, 0.9, 0.5, 0.5, 1000);
    // Only the left and top margins survive clipping. On 1920x1080: x = 1728−16 = 1712, width =
    // 192+16 = 208, y = 972−16 = 956, height = 108+16 = 124.
    EXPECT_EQ(overlay.window()->geometry(),
              QRect(screen.width() * 9 / 10 - 16, screen.height() * 9 / 10 - 16,
                    screen.width() / 10 + 16, screen.height() / 10 + 16));

    // A region wholly off the screen shows nothing.
    overlay.show(3, 3, 0.1, 0.1, 1000);
    EXPECT_FALSE(overlay.window()->isVisible());
}

bool isBlue(QRgb pixel)
{
    // The bounds are loose enough that blue drawn over or blended with the green backdrop still
    // counts, while red stays low.
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 170;
}

/// A highlight shown by quillmarkctl over a green window, on an X server of the test's own
/// (1280x800) where a compositing manager can be started and stopped. The highlight asks for
/// x 320 to 960 and y 200 to 600.
class HighlightPixelsTest : public ::testing::Test {
public:
    // Opaque ARGB: red 0, green 200, blue 0.
    static constexpr QRgb green = 0xff00c800;

    void SetUp() override
    {
        ASSERT_TRUE(x.isRunning());
        ASSERT_TRUE(x.showBackdrop(green));
    }

    void showHighlight()
    {
        // QUILLMARKCTL_PATH comes from the build. The region 0.25 to 0.75 on 1280x800 gives x 320
        // to 960 and y 200 to 600. 600000 ms keeps it up for the whole test.
        x.start(QStringLiteral(QUILLMARKCTL_PATH),
                {QStringLiteral("highlight"), QStringLiteral("0.25"), QStringLiteral("0.25"),
                 QStringLiteral("0.5"), QStringLiteral("0.5"), QStringLiteral("600000")});
        // (320, 400) lies on the outline's left edge, halfway down.
        ASSERT_TRUE(waitFor([&] { return isBlue(pixel(320, 400)); }, 10s))
            << "the outline is drawn";
    }
    QRgb pixel(int px, int py) { return x.screenPixel(px, py); }
    /// Whether only the ring along the outline covers the screen.
    bool onlyTheRing()
    {
        // The ring is painted solid, also where the glow would fade.
        return isBlue(pixel(318, 400)) && isBlue(pixel(640, 201)) && pixel(640, 400) == green &&
               pixel(330, 210) == green && pixel(310, 400) == green;
    }
    /// Whether the highlight is see-through: the region shows, tinted; the glow spreads outside.
    bool translucent()
    {
        // The middle stays mostly green with a little blue mixed in, which is the tint. At 8 px
        // outside the left edge, the glow is blue over green that still shows through.
        const QRgb middle = pixel(640, 400);
        const QRgb glow = pixel(312, 400);
        return isBlue(pixel(320, 400)) && qGreen(middle) > 150 && qBlue(middle) > 0 &&
               qBlue(middle) < 80 && qGreen(glow) > 120 && qBlue(glow) > 0;
    }

    PrivateXServer x;
};

TEST_F(HighlightPixelsTest, WithoutACompositingManagerTheRegionStaysInView)
{
    showHighlight();
    EXPECT_TRUE(waitFor([&] { return onlyTheRing(); }, 5s))
        << "middle " << std::hex << pixel(640, 400) << ", margin " << pixel(310, 400);
}

TEST_F(HighlightPixelsTest, TheLookFollowsACompositingManagerThatComesAndGoes)
{
    // The compositor is started before the highlight is shown.
    ASSERT_TRUE(x.startCompositor());
    showHighlight();
    EXPECT_TRUE(waitFor([&] { return translucent(); }, 5s))
        << "middle " << std::hex << pixel(640, 400) << ", glow " << pixel(312, 400);

    ASSERT_TRUE(x.stopCompositor());
    // The same highlight, still on screen, switches to the ring-only look once the compositor
    // goes.
    EXPECT_TRUE(waitFor([&] { return onlyTheRing(); }, 5s))
        << "middle " << std::hex << pixel(640, 400) << ", margin " << pixel(310, 400);

    ASSERT_TRUE(x.startCompositor());
    // Starting the compositor again brings the translucent look back without showing a new
    // highlight.
    EXPECT_TRUE(waitFor([&] { return translucent(); }, 5s))
        << "middle " << std::hex << pixel(640, 400) << ", glow " << pixel(312, 400);
}

/// The calls the test notification service received.
QList<QVariantList> notifyCalls(const QDBusConnection& bus = QDBusConnection::sessionBus())
{
    // This uses python-dbusmock's mock interface: GetMethodCalls lists the calls received for the
    // method named, here Notify.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
    call << QStringLiteral("Notify");
    const QDBusMessage reply = QDBusConnection(bus).call(call);
    QList<QVariantList> calls;
    // An error reply gives an empty list, so callers polling with waitFor just keep waiting.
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
        // Each call's arguments come as variants, in the order they were sent.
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
    // Only after requestAuthorization is the server's availability awaited.
    notifications.requestAuthorization();
    ASSERT_TRUE(waitFor([&] { return notifications.serverAvailable(); }, 10s))
        << "these tests need the notification service that scripts/test starts";
    // The service lives for the whole test run, so calls are counted from what it had already
    // received.
    const qsizetype before = notifyCalls().size();
    notifications.post(QStringLiteral("Done"), QStringLiteral("Sent the email."));
    notifications.post(QStringLiteral("Done"), QStringLiteral("Sent the email."));
    ASSERT_TRUE(waitFor([&] { return notifyCalls().size() >= before + 2; }, 10s));
    // Both posts must also have had their replies, so nothing is left outstanding.
    ASSERT_TRUE(waitFor([&] { return notifications.pendingCalls() == 0; }, 10s))
        << "every call is answered";

    const QList<QVariantList> calls = notifyCalls().mid(before);
    for (const QVariantList& call : calls) {
        // Notify takes eight arguments: app name, replaces id, icon, summary, body, actions, hints
        // and timeout. The icon, actions and timeout are not checked.
        ASSERT_EQ(call.size(), 8);
        EXPECT_EQ(call[0].toString(), QStringLiteral("Quillmark"));
        EXPECT_EQ(call[1].toUInt(), 0u) << "replaces nothing: identical ones all show";
        EXPECT_EQ(call[3].toString(), QStringLiteral("Done"));
        EXPECT_EQ(call[4].toString(), QStringLiteral("Sent the email."));
        // The hints map arrives as a QDBusArgument and is demarshalled into a QVariantMap.
        const QDBusArgument hints = call[6].value<QDBusArgument>();
        QVariantMap map;
        hints >> map;
        EXPECT_EQ(map.value(QStringLiteral("sound-name")).toString(),
                  QStringLiteral("message-new-instant"));
    }
}

TEST(Desktop, ANotificationBodyShowsAsSentWhereTheServiceReadsMarkup)
{
    // The test's notification service reads markup in bodies, as most desktops' do.
    Notifications notifications;
    const qsizetype before = notifyCalls().size();
    const QString body = QStringLiteral("Tom & Jerry <b>won</b> 3 > 2 \"ok\"");
    notifications.post(QStringLiteral("Score <1>"), body);
    ASSERT_TRUE(waitFor([&] { return notifyCalls().size() == before + 1; }, 10s));
    // &, <, > and " are sent as entities, so the service shows the text as written instead of
    // reading it as markup.
    EXPECT_EQ(notifyCalls().last()[4].toString(),
              QStringLiteral("Tom &amp; Jerry &lt;b&gt;won&lt;/b&gt; 3 &gt; 2 &quot;ok&quot;"));
    EXPECT_EQ(notifyCalls().last()[3].toString(), QStringLiteral("Score <1>"))
        << "the summary is never markup";
}

/// A session bus of the test's own with a notification service that shows bodies as plain text.
class PlainTextNotificationService {
public:
    PlainTextNotificationService()
    {
        // Each instance starts a bus of its own and a notification_daemon mock on it, whose
        // capabilities list only "body", with no markup.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        // The result is not checked here; waitUntilReady catches a bus that never started, through
        // isConnected.
        waitFor([&] { return m_bus.canReadLine(); }, 10s);
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The mock is started with --session, so it finds this private bus through the environment
        // variable rather than the test's shared one.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_service.setProcessEnvironment(environment);
        m_service.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                         QStringLiteral("--session"), QStringLiteral("--template"),
                         QStringLiteral("notification_daemon"), QStringLiteral("--parameters"),
                         QStringLiteral(R"({"capabilities": "body"})")});
        connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("plain-text-notifications")));
    }
    // The connection is released before the processes that serve it are killed.
    ~PlainTextNotificationService()
    {
        connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("plain-text-notifications"));
        m_service.kill();
        m_service.waitForFinished();
        m_bus.kill();
        m_bus.waitForFinished();
    }
    bool waitUntilReady()
    {
        // The 20 s allows for Python starting up and the mock claiming its name.
        return connection && connection->isConnected() &&
               waitFor(
                   [&] {
                       return connection->interface()->isServiceRegistered(
                           QStringLiteral("org.freedesktop.Notifications"));
                   },
                   20s);
    }

    std::unique_ptr<QDBusConnection> connection;

private:
    QProcess m_bus;
    QProcess m_service;
    QString m_address;
};

TEST(Desktop, ANotificationBodyIsLeftAloneWhereTheServiceShowsPlainText)
{
    PlainTextNotificationService service;
    ASSERT_TRUE(service.waitUntilReady());
    // The notifications are sent on this connection, not on the shared session bus.
    Notifications notifications(*service.connection);
    const QString body = QStringLiteral("Tom & Jerry <b>won</b>");
    notifications.post(QStringLiteral("Score"), body);
    // The calls are read from this bus's own mock.
    ASSERT_TRUE(waitFor([&] { return notifyCalls(*service.connection).size() == 1; }, 10s));
    EXPECT_EQ(notifyCalls(*service.connection).last()[4].toString(), body);
}

/// Runs quillmarkctl to its end.
std::pair<int, QByteArray> quillmarkctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUILLMARKCTL_PATH), arguments);
    process.waitForFinished(30000);
    // Standard output and standard error are joined so that failure messages show both.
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
    // The output begins with the sent size as width x height and a space.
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
    // This is checked without waiting: the call must already have reached the service when
    // quillmarkctl exits.
    ASSERT_EQ(notifyCalls().size(), before + 1);
    EXPECT_EQ(notifyCalls().last()[3].toString(), QStringLiteral("Hello"));

    // A highlight with too few arguments ends with exit code 2.
    EXPECT_EQ(quillmarkctl({QStringLiteral("highlight"), QStringLiteral("1")}).first, 2);
}

} // namespace
} // namespace quillmark::testing

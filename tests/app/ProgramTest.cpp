// The whole program: started on an X server with its window manager and on a session bus, both
// of the test's own, driven as a desktop and a user would (a second start, the window manager's
// close, `quillmark --toggle`, `quillmarkctl`, a status area host).
#include "PrivateBus.h"
#include "X11Windows.h"
#include "app/instance/InstanceClient.h"
#include "app/instance/InstanceNames.h"
#include "support/FakeOAuthServer.h"
#include "support/GatewayProcess.h"
#include "support/PrivateXServer.h"
#include "support/WaitFor.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using testing::PrivateBus;
using testing::PrivateXServer;
using testing::waitFor;
using namespace testing::x11;

/// How long the program may take to come up (Qt Quick, the first frame) on a loaded machine.
constexpr auto startLimit = 60s;

/// A host for status items on the bus (the desktop panel's side of StatusNotifierItem): it says
/// whether a host is registered, counts who asked, and records the items that register.
class StatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList registered;
    bool host = true;
    mutable int hostQuestions = 0;

    QStringList items() const { return registered; }
    bool hostRegistered() const
    {
        ++hostQuestions;
        return host;
    }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) { registered << service; }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isRunning());
        ASSERT_TRUE(x.startWindowManager());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(home.isValid() && config.isValid());
        environment = x.environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QUILLMARK_HOME"), home.path());
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.remove(QStringLiteral("QUILLMARK_IDENTITY_CONFIG"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        // The sign-in page opens in this "browser", which notes the address it was given.
        browserLog = home.filePath(QStringLiteral("browser.log"));
        const QString browser = home.filePath(QStringLiteral("browser.sh"));
        QFile script(browser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + browserLog.toUtf8() + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("BROWSER"), browser);
        // Sign-in options that make the page open (no identity server is reached here).
        QSettings identity(home.filePath(QStringLiteral("identity.conf")), QSettings::IniFormat);
        identity.beginGroup(QStringLiteral("identity"));
        identity.setValue(QStringLiteral("apiKey"), QStringLiteral("test-key"));
        identity.setValue(QStringLiteral("clientId"), QStringLiteral("test-client"));
        identity.setValue(QStringLiteral("authUri"), QStringLiteral("http://127.0.0.1:9/auth"));
        identity.setValue(QStringLiteral("tokenUri"), QStringLiteral("http://127.0.0.1:9/token"));
        identity.endGroup();
        identity.sync();
    }

    void TearDown() override
    {
        // The program ends by its own quit action; what does not is killed.
        if (client.isRunning()) {
            const auto owner = client.bus().interface()->servicePid(instance::serviceName());
            client.activateAction(instance::quitActionName(), {});
            if (!waitFor([&] { return !client.isRunning(); }, 20s) && owner.isValid())
                ::kill(pid_t(owner.value()), SIGKILL);
        }
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    /// Starts the program and waits until it owns its name.
    void startProgram(const QStringList& arguments)
    {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(QStringLiteral(QUILLMARK_PATH), arguments);
        ASSERT_TRUE(program->waitForStarted());
        ASSERT_TRUE(waitFor([&] { return client.isRunning(); }, startLimit))
            << "the program did not take its name on the bus";
    }

    /// Runs a short-lived command to its end; its exit status, or -1 when it did not end.
    int run(const QString& path, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(path, arguments);
        if (!process.waitForStarted() ||
            !waitFor([&] { return process.state() == QProcess::NotRunning; }, startLimit)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    /// Waits until the program's one window, the panel, is shown (and has the focus, when
    /// `focused`); the panel, or 0 when it did not come.
    WindowId shownPanel(bool focused = false)
    {
        Display* display = x.connection();
        const auto shown = [&] {
            const QList<WindowId> windows = quillmarkWindows(display);
            return windows.size() == 1 && isMapped(display, windows.first()) &&
                   (!focused || focusedWindow(display) == windows.first());
        };
        return waitFor(shown, startLimit) ? quillmarkWindows(display).first() : 0;
    }

    /// Expects an item to register with `watcher` within the bounded wait, living on the bus
    /// under the name it registered and held by the program's process.
    void expectItemOfTheProgram(QDBusConnection& hostBus, const StatusNotifierWatcher& watcher)
    {
        ASSERT_TRUE(waitFor([&] { return !watcher.registered.isEmpty(); }));
        const QString item = watcher.registered.first();
        const auto itemPid = hostBus.interface()->servicePid(item.section(u'/', 0, 0));
        ASSERT_TRUE(itemPid.isValid());
        EXPECT_EQ(qint64(itemPid.value()), program->processId());
    }

    QStringList browserPages() const
    {
        QFile file(browserLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    PrivateXServer x;
    PrivateBus bus;
    QTemporaryDir home;
    QTemporaryDir config;
    QProcessEnvironment environment;
    QString browserLog;
    instance::InstanceClient client{bus.connect(QStringLiteral("test"))};
    std::unique_ptr<QProcess> program;
};

TEST_F(ProgramTest, SecondStartBringsTheSamePanelBackAfterAClose)
{
    startProgram({});
    Display* display = x.connection();
    const WindowId panel = shownPanel();
    ASSERT_NE(panel, 0u);

    closeThroughWindowManager(display, panel);
    ASSERT_TRUE(waitFor([&] { return !isMapped(display, panel); }));
    // Closing the panel does not end the program.
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_TRUE(client.isRunning());

    // A second start hands over and ends at once with success; the launcher's startup id goes
    // with it and onto the panel, for the window manager's focus-stealing rules.
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-1_TIME4242"));
    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {}), 0);
    ASSERT_TRUE(waitFor([&] { return isMapped(display, panel); }));
    EXPECT_EQ(quillmarkWindows(display), QList<WindowId>{panel});
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_TRUE(waitFor(
        [&] { return textProperty(display, panel, "_NET_STARTUP_ID") == u"launcher-1_TIME4242"; }));

    // Minimised, the panel comes back restored on the next start.
    minimise(display, panel);
    ASSERT_TRUE(waitFor([&] { return !isMapped(display, panel); }));
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {}), 0);
    EXPECT_TRUE(waitFor([&] { return isMapped(display, panel); }));
    EXPECT_EQ(quillmarkWindows(display), QList<WindowId>{panel});
}

TEST_F(ProgramTest, OpeningThePanelBringsItToTheCurrentWorkspace)
{
    Display* display = x.connection();
    const WindowId root = rootWindow(display);
    ASSERT_GE(cardinalProperty(display, root, "_NET_NUMBER_OF_DESKTOPS"), 3);
    startProgram({});
    const WindowId panel = shownPanel();
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(waitFor([&] { return cardinalProperty(display, panel, "_NET_WM_DESKTOP") == 0; }));

    // Left open on the first workspace, then closed there: either way a start on another
    // workspace shows it there, in front, and the user stays where they are.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "left open");
        const long desktop = closed ? 2 : 1;
        if (closed) {
            closeThroughWindowManager(display, panel);
            ASSERT_TRUE(waitFor([&] { return !isMapped(display, panel); }));
        }
        switchDesktop(display, desktop);
        ASSERT_TRUE(waitFor(
            [&] { return cardinalProperty(display, root, "_NET_CURRENT_DESKTOP") == desktop; }));
        ASSERT_TRUE(waitFor([&] { return !isMapped(display, panel); }));

        EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {}), 0);
        EXPECT_TRUE(waitFor([&] {
            return isMapped(display, panel) &&
                   cardinalProperty(display, panel, "_NET_WM_DESKTOP") == desktop &&
                   activeWindow(display) == panel;
        })) << "on workspace "
            << cardinalProperty(display, panel, "_NET_WM_DESKTOP");
        EXPECT_EQ(cardinalProperty(display, root, "_NET_CURRENT_DESKTOP"), desktop);
        EXPECT_EQ(quillmarkWindows(display), QList<WindowId>{panel});
    }
}

TEST_F(ProgramTest, OpeningAPanelOffTheScreenBringsItBackOntoIt)
{
    startProgram({});
    Display* display = x.connection();
    const WindowId panel = shownPanel();
    ASSERT_NE(panel, 0u);
    const Rect screen = screenRect(display);
    const auto onScreen = [&] {
        const Rect frame = frameRect(display, panel);
        return frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= screen.width &&
               frame.y + frame.height <= screen.height;
    };
    ASSERT_TRUE(onScreen());

    // Closed, and moved beyond the screen's edge while hidden (as when its monitor is gone).
    closeThroughWindowManager(display, panel);
    ASSERT_TRUE(waitFor([&] { return !isMapped(display, panel); }));
    moveWindow(display, panel, screen.width + 500, screen.height + 300);
    ASSERT_TRUE(waitFor([&] { return frameRect(display, panel).x >= screen.width; }));

    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {}), 0);
    EXPECT_TRUE(waitFor([&] { return isMapped(display, panel) && onScreen(); }))
        << "at " << frameRect(display, panel).x << "," << frameRect(display, panel).y;
}

TEST_F(ProgramTest, ControlQInThePanelQuits)
{
    startProgram({});
    ASSERT_NE(shownPanel(true), 0u);
    pressControlWith(x.connection(), 'q');
    EXPECT_TRUE(waitFor([&] { return program->state() == QProcess::NotRunning; }));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(client.isRunning());
}

TEST_F(ProgramTest, PanelTitleAndClassMatchTheDesktopEntry)
{
    startProgram({});
    Display* display = x.connection();
    ASSERT_TRUE(waitFor([&] { return quillmarkWindows(display).size() == 1; }, startLimit));
    const WindowId panel = quillmarkWindows(display).first();

    QFile entry(QStringLiteral(QUILLMARK_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(
        "\nStartupWMClass=" + windowClass(display, panel).toUtf8() + "\n"));
    EXPECT_EQ(windowTitle(display, panel), QStringLiteral("Quillmark"));
    const Geometry geometry = windowGeometry(display, panel);
    EXPECT_EQ(geometry.width, 360);
    EXPECT_GE(geometry.height, 640);
    // An alpha channel, for translucency under a compositing manager.
    EXPECT_EQ(geometry.depth, 32);
}

TEST_F(ProgramTest, PanelIsTranslucentExactlyWhileACompositorRuns)
{
    startProgram({});
    Display* display = x.connection();
    const WindowId panel = shownPanel();
    ASSERT_NE(panel, 0u);
    // A point of plain background near the panel's left edge, halfway down; the screen behind
    // the panel is darker than the panel.
    const Point origin = screenPosition(display, panel);
    const int px = origin.x + 6;
    const int py = origin.y + windowGeometry(display, panel).height / 2;
    const auto green = [&] { return qGreen(x.screenPixel(px, py)); };
    // Opaque without a compositor: the theme's light background as it is.
    ASSERT_TRUE(waitFor([&] { return green() >= 240; })) << green();
    const int opaque = green();

    // A compositor starts: the panel lets some of the darker screen behind it through.
    ASSERT_TRUE(x.startCompositor());
    EXPECT_TRUE(waitFor([&] { return green() > 100 && green() <= opaque - 4; })) << green();

    // It ends: opaque again.
    ASSERT_TRUE(x.stopCompositor());
    EXPECT_TRUE(waitFor([&] { return green() == opaque; })) << green();
}

TEST_F(ProgramTest, ToggleAndOpenedUrlsReachTheSignInAndTheStatusFollows)
{
    startProgram({QStringLiteral("--background")});

    QProcess watch;
    watch.setProcessEnvironment(environment);
    watch.start(QStringLiteral(QUILLMARKCTL_PATH),
                {QStringLiteral("status"), QStringLiteral("--watch")});
    QByteArray watched;
    const auto watchSays = [&](const QByteArray& line) {
        return waitFor([&] {
            watched += watch.readAllStandardOutput();
            return watched.contains(line);
        });
    };
    ASSERT_TRUE(watchSays("IsSignedIn: false\n"));
    ASSERT_TRUE(watchSays("Transcript: 0\n"));

    // Signed out, a toggle asks for sign-in: the sign-in page opens.
    EXPECT_EQ(run(QStringLiteral(QUILLMARKCTL_PATH), {QStringLiteral("toggle")}), 0);
    ASSERT_TRUE(waitFor([&] { return browserPages().size() == 1; }));
    const QString state = QUrlQuery(QUrl(browserPages().first()))
                              .queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    ASSERT_FALSE(state.isEmpty());

    // A second start with URLs hands them over in order: another sign-in's answer is passed by,
    // the first answer of this one ends it, the one after it finds nothing waiting.
    const auto answer = [](const QString& forState, const char* error) {
        return QStringLiteral("http://127.0.0.1:9/?state=%1&error=%2")
            .arg(forState, QLatin1String(error));
    };
    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH),
                  {answer(QStringLiteral("someone-else"), "foreign_error"),
                   answer(state, "first_error"), answer(state, "second_error")}),
              0);
    ASSERT_TRUE(watchSays("StatusText: Sign-in failed: Google sign-in failed: first_error\n"))
        << watched.toStdString();
    EXPECT_FALSE(watched.contains("foreign_error"));
    EXPECT_FALSE(watched.contains("second_error"));

    QByteArray status;
    EXPECT_EQ(run(QStringLiteral(QUILLMARKCTL_PATH), {QStringLiteral("status")}, &status), 0);
    EXPECT_TRUE(
        status.contains("\nStatusText: Sign-in failed: Google sign-in failed: first_error\n"))
        << status.toStdString();
    // Still one program: the second start ended.
    EXPECT_EQ(program->state(), QProcess::Running);

    // When the program ends, the watch says so and ends too.
    ASSERT_FALSE(client.activateAction(instance::quitActionName(), {}));
    EXPECT_TRUE(waitFor([&] { return watch.state() == QProcess::NotRunning; }));
    EXPECT_EQ(watch.exitCode(), 1);
}

TEST_F(ProgramTest, ToggleStartsTheProgramWhenNoneRuns)
{
    QByteArray status;
    EXPECT_EQ(run(QStringLiteral(QUILLMARKCTL_PATH), {QStringLiteral("status")}, &status), 1);
    EXPECT_TRUE(status.isEmpty());

    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {QStringLiteral("--toggle")}), 0);
    EXPECT_TRUE(client.isRunning());
    // The toggle reached the program it started (signed out: the sign-in page opens) and the
    // panel stayed hidden.
    EXPECT_TRUE(waitFor([&] { return browserPages().size() == 1; }));
    EXPECT_TRUE(quillmarkWindows(x.connection()).isEmpty());
}

TEST_F(ProgramTest, ToggleTwiceWhileSignedInOpensAndClosesOneTurn)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST"))
        << "this test needs the identity emulator that scripts/test starts";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        << "this test needs the sound server that scripts/test starts";
    testing::FakeOAuthServer google;
    testing::GatewayProcess gateway(QStringLiteral(QUILLMARK_GATEWAY_PATH),
                                    {QStringLiteral("--dev")});
    ASSERT_TRUE(gateway.start());
    {
        QSettings identity(home.filePath(QStringLiteral("identity.conf")), QSettings::IniFormat);
        identity.beginGroup(QStringLiteral("identity"));
        identity.setValue(QStringLiteral("apiKey"), QStringLiteral("fake-api-key"));
        identity.setValue(QStringLiteral("clientId"), QStringLiteral("client-1"));
        identity.setValue(QStringLiteral("authUri"), google.authUri().toString());
        identity.setValue(QStringLiteral("tokenUri"), google.tokenUri().toString());
        identity.endGroup();
        QSettings settings(home.filePath(QStringLiteral("Quillmark.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("backendURL"), gateway.url().toString());
        settings.setValue(QStringLiteral("autoListen"), false);
    }
    // This browser follows the sign-in page to its answer, as a user approving it would.
    QFile browser(environment.value(QStringLiteral("BROWSER")));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly | QIODevice::Truncate));
    browser.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + browserLog.toUtf8() +
                  "'\ncurl -s -L --max-time 30 \"$1\" > /dev/null &\n");
    browser.close();

    startProgram({QStringLiteral("--background")});
    const auto status = [&] {
        QString error;
        return client.readStatus(&error).value_or(QVariantMap());
    };
    // Signed out, the first toggle signs in.
    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {QStringLiteral("--toggle")}), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            const QVariantMap now = status();
            return now.value(QStringLiteral("IsSignedIn")).toBool() &&
                   now.value(QStringLiteral("Connection")).toString() == u"Connected";
        },
        startLimit))
        << status().value(QStringLiteral("StatusText")).toString().toStdString();

    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {QStringLiteral("--toggle")}), 0);
    ASSERT_TRUE(waitFor([&] { return status().value(QStringLiteral("IsListening")).toBool(); }));
    EXPECT_EQ(run(QStringLiteral(QUILLMARK_PATH), {QStringLiteral("--toggle")}), 0);
    ASSERT_TRUE(waitFor([&] { return !status().value(QStringLiteral("IsListening")).toBool(); }));

    const auto typesReceived = [&] {
        QStringList types;
        for (const QJsonObject& entry : gateway.record()) {
            if (entry.value(QStringLiteral("kind")).toString() != u"text")
                continue;
            const QJsonValue message = entry.value(QStringLiteral("message"));
            const QJsonObject object =
                message.isObject() ? message.toObject()
                                   : QJsonDocument::fromJson(message.toString().toUtf8()).object();
            types << object.value(QStringLiteral("type")).toString();
        }
        return types;
    };
    ASSERT_TRUE(waitFor([&] { return typesReceived().contains(QStringLiteral("end_audio")); }))
        << typesReceived().join(u',').toStdString();
    EXPECT_EQ(typesReceived().count(QStringLiteral("hello")), 1);
    EXPECT_EQ(typesReceived().count(QStringLiteral("end_audio")), 1);
}

TEST_F(ProgramTest, StatusItemRegistersWithTheDesktopsHost)
{
    QDBusConnection hostBus = bus.connect(QStringLiteral("host"));
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(hostBus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                       QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllSignals |
                                           QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(hostBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    startProgram({QStringLiteral("--background")});
    expectItemOfTheProgram(hostBus, watcher);
}

/// At login the program often starts before the desktop's panel: its item comes when the host
/// does, whether the host's watcher comes with it or registers the host after appearing.
class StatusHostAfterTheProgramTest : public ProgramTest,
                                      public ::testing::WithParamInterface<bool> {};

TEST_P(StatusHostAfterTheProgramTest, StatusItemRegistersWhenTheHostComes)
{
    const bool hostWithTheWatcher = GetParam();
    startProgram({QStringLiteral("--background")});
    // A call answered means the program has finished starting and runs its event loop.
    QString error;
    ASSERT_TRUE(client.readStatus(&error).has_value()) << error.toStdString();

    QDBusConnection hostBus = bus.connect(QStringLiteral("host"));
    StatusNotifierWatcher watcher;
    watcher.host = hostWithTheWatcher;
    ASSERT_TRUE(hostBus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                       QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllSignals |
                                           QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(hostBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    if (!hostWithTheWatcher) {
        // The program has seen the watcher and found no host yet; then the panel's host comes.
        ASSERT_TRUE(waitFor([&] { return watcher.hostQuestions > 0; }));
        watcher.host = true;
        emit watcher.StatusNotifierHostRegistered();
    }
    expectItemOfTheProgram(hostBus, watcher);
}

INSTANTIATE_TEST_SUITE_P(HostArrival, StatusHostAfterTheProgramTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& arrival) {
                             return std::string(arrival.param ? "WithTheWatcher"
                                                              : "AfterTheWatcher");
                         });

} // namespace
} // namespace quillmark

#include "ProgramTest.moc"

// quillmark: the desktop program. One instance a desktop session: a second start hands its
// request to the first over the session bus and ends.
#include "app/AppDelegate.h"
#include "app/ApplicationAdaptor.h"
#include "app/CommandLine.h"
#include "app/LiveServices.h"
#include "app/PanelWindow.h"
#include "app/QuitSignals.h"
#include "app/StatusAdaptor.h"
#include "app/instance/InstanceClient.h"
#include "app/instance/InstanceNames.h"
#include "app/instance/Toggle.h"
#include "backend/auth/AuthService.h"
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "core/QtScheduler.h"
#include "ui/orb/FloatingOrbController.h"
#include "ui/orb/WebEngineSanitizerOptions.h"
#include "ui/orb/WebEngineSetup.h"
#include "ui/qml/UiTypes.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Quillmark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

namespace {

using namespace quillmark;

// The text is converted to the local 8-bit encoding and flushed at once, so messages appear before
// the process exits.
void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

/// Arguments that carry the run folder along to a program this one starts.
QStringList homeArguments(const QString& home)
{
    // An empty home means no run folder was chosen, so no --home is passed on to the started
    // program.
    return home.isEmpty() ? QStringList() : QStringList{QStringLiteral("--home"), home};
}

int runToggle(int argc, char** argv, const QString& home)
{
    // A QCoreApplication is enough, since toggling only talks over the bus and may start the
    // program, without showing any window.
    QCoreApplication app(argc, argv);
    instance::InstanceClient client;
    const QString program = QCoreApplication::applicationFilePath();
    if (std::optional<QString> error =
            instance::toggleListening(client, program, homeArguments(home))) {
        print(stderr, QStringLiteral("quillmark: %1\n").arg(*error));
        return 1;
    }
    return 0;
}

/// Hands this start's request to the running instance. Returns the exit status.
int forwardToRunning(instance::InstanceClient& client, const CommandLine& commandLine,
                     const QVariantMap& platformData)
{
    std::optional<QString> error;
    // URLs take precedence over activation; a background start with no URLs forwards nothing and
    // succeeds.
    if (!commandLine.urls.isEmpty())
        error = client.open(commandLine.urls, platformData);
    else if (!commandLine.background)
        error = client.activate(platformData);
    if (error) {
        print(stderr, QStringLiteral("quillmark: %1\n").arg(*error));
        return 1;
    }
    return 0;
}

std::unique_ptr<AppSettings> settingsIn(const QString& home)
{
    // With no run folder, the settings use their default place and the identity variable is left
    // untouched.
    if (home.isEmpty())
        return std::make_unique<AppSettings>();
    QDir().mkpath(home);
    const QString identity = QDir(home).filePath(QStringLiteral("identity.conf"));
    // The run folder's identity options come before the usual places; an explicit
    // QUILLMARK_IDENTITY_CONFIG still wins.
    if (qEnvironmentVariableIsEmpty("QUILLMARK_IDENTITY_CONFIG") && QFileInfo::exists(identity))
        qputenv("QUILLMARK_IDENTITY_CONFIG", QFile::encodeName(identity));
    return std::make_unique<AppSettings>(QDir(home).filePath(QStringLiteral("Quillmark.conf")));
}

int runProgram(int argc, char** argv, const CommandLine& commandLine, const QString& home)
{
    // Read before the GUI starts: the X11 platform takes the startup id out of the environment.
    const QVariantMap launchData = instance::InstanceClient::platformDataFromEnvironment();
    orb::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMARK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillmark.Quillmark"));
    QApplication::setWindowIcon(
        QIcon(QStringLiteral(":/quillmark/app/org.quillmark.Quillmark.svg")));
    // Closing the panel hides it; the program lives on in the status item and the orb.
    QApplication::setQuitOnLastWindowClosed(false);

    instance::InstanceClient client;
    // This is the single-instance check: a running instance takes this start's request, and this
    // process exits without building any state.
    if (client.isRunning())
        return forwardToRunning(client, commandLine, launchData);

    // These are kept outside the block so they can be acted on after the program's objects have
    // been destroyed.
    int signal = 0;
    int exitStatus = 0;
    {
        // Settings are created before the services and state that take references to them; locals
        // are destroyed in reverse order, so the settings outlive them.
        std::unique_ptr<AppSettings> settings = settingsIn(home);
        QtScheduler scheduler;
        LiveServices live(*settings, scheduler);
        AppState state(live.services(), live.platform(), *settings, scheduler);
        ui::prepareUiProcess();
        ui::provideAppState(&state);

        AppDelegate delegate(state);
        // The orb is built on demand, and it is handed back as a type-erased shared_ptr so the
        // delegate can keep it alive without knowing its type.
        delegate.setOrbMaker([&](std::function<void()> onActivate) {
            auto orb = std::make_shared<FloatingOrbController>(state, *settings, scheduler,
                                                               std::move(onActivate));
            orb->show();
            return std::shared_ptr<void>(orb);
        });
        // Quitting is posted to the event loop instead of run at once, so the code that asked for
        // it finishes first.
        const auto quit = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
        QObject::connect(&delegate, &AppDelegate::quitRequested, qApp, quit);
        // A caught signal quits the loop directly; its number is read once the loop has ended.
        QuitSignals quitSignals([](int) { QCoreApplication::quit(); });

        // The sign-in client is the only taker of URLs opened with the program.
        auto auth = std::dynamic_pointer_cast<AuthService>(live.services().auth);
        const auto openUrl = [auth](const QUrl& url) {
            if (auth)
                auth->handleOpenUrl(url);
        };

        QObject busObject;
        // Each bus request is routed to the delegate, the sign-in client or the platform's toggle;
        // the toggle's string argument is ignored.
        auto* application = new ApplicationAdaptor(
            &busObject,
            {.activate = [&delegate](const QString& token) { delegate.openPanel(token); },
             .openUrl = openUrl,
             .toggleListening =
                 [&live](const QString&) { live.platform().toggleListening->post(); },
             .quit = quit});
        auto* status = new StatusAdaptor(&busObject, state);
        QDBusConnection bus = client.bus();
        // Without a bus the program still runs, but nothing is registered, so later starts and
        // toggles cannot reach it.
        if (bus.isConnected()) {
            // The object first, then the name: whoever finds the name finds the object behind it.
            bus.registerObject(instance::objectPath(), &busObject, QDBusConnection::ExportAdaptors);
            status->setBus(bus, instance::objectPath());
            application->setBus(bus);
            const auto reply = bus.interface()->registerService(
                instance::serviceName(), QDBusConnectionInterface::DontQueueService,
                QDBusConnectionInterface::DontAllowReplacement);
            // Anything other than a granted name, an invalid reply included, means another
            // instance holds it; the object is withdrawn and the state is unpublished before
            // forwarding.
            if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
                // Another start won the name meanwhile: it takes the request.
                bus.unregisterObject(instance::objectPath());
                ui::provideAppState(nullptr);
                return forwardToRunning(client, commandLine, launchData);
            }
        }

        // The panel opens only when the program was not started in the background, with the
        // activation token taken from the launch data read earlier.
        delegate.applicationDidFinishLaunching(!commandLine.background,
                                               ApplicationAdaptor::activationToken(launchData));
        // URLs given on the command line go to the same handler as URLs forwarded by later starts.
        for (const QString& url : commandLine.urls)
            openUrl(QUrl(url));

        exitStatus = app.exec();
        // The name is released before the object, the reverse of registration, so the name is
        // never found with nothing behind it.
        if (bus.isConnected()) {
            bus.unregisterService(instance::serviceName());
            bus.unregisterObject(instance::objectPath());
        }
        signal = quitSignals.received();
    }
    // The UI's pointer to the state is cleared once the state has been destroyed.
    ui::provideAppState(nullptr);
    // When a signal ended the run, it is passed to QuitSignals::endBy; otherwise the loop's exit
    // status is returned.
    if (signal != 0)
        QuitSignals::endBy(signal);
    return exitStatus;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments);
    if (!commandLine.error.isEmpty()) {
        print(stderr,
              QStringLiteral("quillmark: %1\nTry quillmark --help.\n").arg(commandLine.error));
        // Usage errors exit with 2, which sets them apart from the 1 used for failed requests.
        return 2;
    }
    switch (commandLine.mode) {
    case CommandLine::Mode::version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Mode::help:
        print(stdout, usageText());
        return 0;
    case CommandLine::Mode::toggle:
        // The run folder is resolved by homeFolder from the command line and QUILLMARK_HOME.
        return runToggle(argc, argv,
                         homeFolder(commandLine, qEnvironmentVariable("QUILLMARK_HOME")));
    case CommandLine::Mode::run:
        break;
    }
    return runProgram(argc, argv, commandLine,
                      homeFolder(commandLine, qEnvironmentVariable("QUILLMARK_HOME")));
}

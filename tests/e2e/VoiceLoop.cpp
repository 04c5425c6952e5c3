#include "VoiceLoop.h"

#include "X11Windows.h"
#include "app/instance/InstanceNames.h"
#include "support/WaitFor.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonObject>
#include <QSettings>

#include <csignal>

// Xlib's macros clash with Qt's names: it comes after the Qt headers.
#include <X11/Xlib.h>

namespace quillmark::testing {

namespace {

using namespace std::chrono_literals;

/// How long the program may take to come up, sign in or connect on a loaded machine.
constexpr auto startLimit = 60s;

/// The panel when it is the program's one mapped window, else 0.
x11::WindowId shownPanel(Display* display)
{
    const QList<x11::WindowId> windows = x11::quillmarkWindows(display);
    return windows.size() == 1 && x11::isMapped(display, windows.first()) ? windows.first() : 0;
}

/// Waits until `digest()` (of what part of a window shows) differs from `before` and has then
/// stayed the same for 150 ms, longer than a frame of the panel's animations.
template <typename Digest> bool changesFrom(Digest digest, quint64 before)
{
    quint64 seen = before;
    auto changedAt = std::chrono::steady_clock::now();
    return waitFor(
        [&] {
            const quint64 now = digest();
            if (now != seen) {
                seen = now;
                changedAt = std::chrono::steady_clock::now();
            }
            return now != before && now != 0 &&
                   std::chrono::steady_clock::now() - changedAt >= 150ms;
        },
        20s);
}

} // namespace

VoiceLoop::VoiceLoop(VoiceLoopPrograms programs)
    : m_programs(std::move(programs)), m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(QStringLiteral("QUILLMARK_HOME"), m_home.path());
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    m_environment.insert(QStringLiteral("BROWSER"), m_programs.scriptedBrowser);
    m_environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // The program finds it in its home folder anyway; quillmarkctl needs to be told.
    m_environment.insert(QStringLiteral("QUILLMARK_IDENTITY_CONFIG"),
                         m_home.filePath(QStringLiteral("identity.conf")));
    m_environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_gateway = std::make_unique<GatewayProcess>(
        m_programs.gateway, QStringList{QStringLiteral("--live"), QStringLiteral("--dev"),
                                        QStringLiteral("--signin-port"), QStringLiteral("0")});
    m_speaker = std::make_unique<SpeakerMonitor>(m_environment);
    m_microphone = std::make_unique<VirtualMicrophone>(m_environment, m_home.path());
    m_display = XOpenDisplay(nullptr);
}

VoiceLoop::~VoiceLoop()
{
    quitProgram();
    m_status.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

QString VoiceLoop::missingServices()
{
    QStringList missing;
    for (const char* name :
         {"DISPLAY", "PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "FIREBASE_AUTH_EMULATOR_HOST"}) {
        if (qEnvironmentVariableIsEmpty(name))
            missing << QString::fromLatin1(name);
    }
    return missing.isEmpty()
               ? QString()
               : QStringLiteral("the voice loop needs the services that scripts/test starts (%1 "
                                "not set)")
                     .arg(missing.join(u", "));
}

bool VoiceLoop::startGateway(quint16 port)
{
    return m_gateway->start(port);
}

bool VoiceLoop::startProgram(bool autoListen)
{
    if (!m_display || !m_speaker->start())
        return false;
    {
        QSettings settings(m_home.filePath(QStringLiteral("Quillmark.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("backendURL"), m_gateway->url().toString());
        settings.setValue(QStringLiteral("autoListen"), autoListen);
        QSettings identity(m_home.filePath(QStringLiteral("identity.conf")), QSettings::IniFormat);
        identity.beginGroup(QStringLiteral("identity"));
        identity.setValue(QStringLiteral("apiKey"), QStringLiteral("fake-api-key"));
        identity.setValue(QStringLiteral("projectId"), projectId());
        identity.setValue(QStringLiteral("clientId"), signInClientId());
        identity.setValue(
            QStringLiteral("authUri"),
            m_gateway->signInUrl().resolved(QUrl(QStringLiteral("/o/oauth2/v2/auth"))).toString());
        identity.setValue(
            QStringLiteral("tokenUri"),
            m_gateway->signInUrl().resolved(QUrl(QStringLiteral("/token"))).toString());
        identity.endGroup();
    }
    // A session an earlier run left in the keyring (the keyring is the session's) is forgotten:
    // the program starts signed out.
    QProcess signOut;
    signOut.setProcessEnvironment(m_environment);
    signOut.start(m_programs.quillmarkctl, {QStringLiteral("signout")});
    if (!signOut.waitForFinished(30000))
        return false;
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(m_environment);
    // Kept in a file of its own, so that a sanitizer's report can be found in it.
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->setStandardOutputFile(m_home.filePath(QStringLiteral("program.log")));
    m_program->start(m_programs.quillmark, {});
    if (!m_program->waitForStarted() || !waitFor([&] { return m_client.isRunning(); }, startLimit))
        return false;
    m_status = std::make_unique<StatusWatch>(m_programs.quillmarkctl, m_environment);
    return m_status->start();
}

bool VoiceLoop::signIn()
{
    QProcess toggle;
    toggle.setProcessEnvironment(m_environment);
    toggle.start(m_programs.quillmark, {QStringLiteral("--toggle")});
    if (!toggle.waitForFinished(60000) || toggle.exitCode() != 0)
        return false;
    return waitFor(
        [&] {
            return m_status->flag(QStringLiteral("IsSignedIn")) &&
                   m_status->value(QStringLiteral("Connection")) == u"Connected";
        },
        startLimit);
}

bool VoiceLoop::finishOnboarding()
{
    using namespace x11;
    const auto panel = [&] { return shownPanel(m_display); };
    if (!waitFor([&] { return panel() != 0; }, startLimit))
        return false;
    // Each step of the sheet has its prominent button at the bottom, with a line of text below
    // it ("You can review permissions anytime in Settings.", then "Back"): the second step is
    // there once that line has changed.
    int row = -1;
    if (!waitFor([&] { return (row = lowestAccentRow(m_display, panel())) >= 0; }, 20s))
        return false;
    const auto below = [&] { return bandDigest(m_display, panel(), row + 24, row + 48); };
    const auto press = [&] {
        const Point origin = screenPosition(m_display, panel());
        const Geometry size = windowGeometry(m_display, panel());
        click(m_display, origin.x + size.width / 2, origin.y + row);
    };
    const quint64 firstStep = below();
    press();
    if (!changesFrom(below, firstStep) || lowestAccentRow(m_display, panel()) != row)
        return false;
    press();
    return true;
}

void VoiceLoop::pressHotkey()
{
    x11::pressChord(m_display, {QStringLiteral("Alt_L"), QStringLiteral("space")});
}

bool VoiceLoop::clickPanelFromBottomRight(int fromRight, int fromBottom)
{
    using namespace x11;
    const WindowId panel = shownPanel(m_display);
    if (panel == 0)
        return false;
    const Point origin = screenPosition(m_display, panel);
    const Geometry size = windowGeometry(m_display, panel);
    click(m_display, origin.x + size.width - fromRight, origin.y + size.height - fromBottom);
    // The keyboard follows once the window manager has given the panel the focus.
    return waitFor([&] { return focusedWindow(m_display) == panel; }, 10s);
}

bool VoiceLoop::sendFromComposer(int fromRight, int fromBottom, const QString& text)
{
    using namespace x11;
    WindowId panel = 0;
    if (!waitFor([&] { return (panel = shownPanel(m_display)) != 0; }, 20s))
        return false;
    const int row = windowGeometry(m_display, panel).height - fromBottom;
    const auto field = [&] { return bandDigest(m_display, panel, row - 12, row + 12); };
    const quint64 unfocused = field();
    // The field shows the focus, then the text.
    if (!clickPanelFromBottomRight(fromRight, fromBottom) || !changesFrom(field, unfocused))
        return false;
    const quint64 empty = field();
    for (const QChar character : text)
        pressChord(m_display, {character == u' ' ? QStringLiteral("space") : QString(character)});
    if (!changesFrom(field, empty))
        return false;
    pressChord(m_display, {QStringLiteral("Return")});
    return true;
}

QString VoiceLoop::programLog() const
{
    QFile file(m_home.filePath(QStringLiteral("program.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString VoiceLoop::gatewayOutput()
{
    m_gatewayOutput += QString::fromUtf8(m_gateway->output());
    return m_gatewayOutput;
}

bool VoiceLoop::gatewayHearsTheTurn()
{
    // The newest message, keepalives aside, is microphone audio.
    const QList<QJsonObject> record = m_gateway->record();
    for (auto entry = record.crbegin(); entry != record.crend(); ++entry) {
        const QString kind = entry->value(QStringLiteral("kind")).toString();
        if (kind == u"binary")
            return true;
        if (kind == u"text" &&
            !entry->value(QStringLiteral("message")).toString().contains(u"\"ping\""))
            return false;
    }
    return false;
}

QString VoiceLoop::explain()
{
    int frames = 0;
    qint64 bytes = 0;
    for (const QJsonObject& entry : m_gateway->record()) {
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        if (kind == u"text" &&
            entry.value(QStringLiteral("message")).toString().contains(u"\"hello\"")) {
            frames = 0;
            bytes = 0;
        } else if (kind == u"binary") {
            ++frames;
            bytes += entry.value(QStringLiteral("size")).toInteger();
        }
    }
    return m_status->describe() + QStringLiteral("\ngateway:\n") + gatewayOutput() +
           QStringLiteral("audio frames in the last turn: %1 (%2 bytes)").arg(frames).arg(bytes);
}

void VoiceLoop::quitProgram()
{
    if (!m_program || m_program->state() == QProcess::NotRunning)
        return;
    if (m_client.isRunning()) {
        m_client.activateAction(instance::quitActionName(), {});
        if (waitFor([&] { return m_program->state() == QProcess::NotRunning; }, 20s))
            return;
    }
    m_program->kill();
    m_program->waitForFinished(5000);
}

} // namespace quillmark::testing

/*
 * Runs a private pulseaudio on a socket in a temporary folder: the constructor writes two startup
 * scripts there and prepares an environment that keeps the server's files in that folder and away
 * from any session bus or display. `launch` starts it with one script and polls `pactl` until a
 * given source appears, and since the folder and socket path stay the same, a killed server can be
 * started again at the same address. `kill`, `freeze` and `thaw` act on the running process only,
 * by signals.
 */
#include "support/PulseServer.h"

#include "support/WaitFor.h"

#include <QFile>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

namespace quillmark::testing {

PulseServer::PulseServer()
{
    // The socket lies in the temporary folder, and `address` builds the same path with a `unix:`
    // prefix; `auth-anonymous=1` lets clients connect without credentials.
    const QByteArray speaker =
        QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
            .arg(m_folder.filePath(QStringLiteral("native")))
            .toUtf8() +
        "load-module module-null-sink sink_name=spk rate=48000 "
        "sink_properties=device.description=Speaker\n"
        "set-default-sink spk\n";
    const QByteArray microphone =
        "load-module module-null-source source_name=mic rate=48000 description=Mic\n"
        "set-default-source mic\n";
    // "server.pa" holds speaker and microphone, "speaker.pa" the speaker alone.
    for (const auto& [name, text] :
         {std::pair{"server.pa", speaker + microphone}, std::pair{"speaker.pa", speaker}}) {
        QFile script(m_folder.filePath(QString::fromLatin1(name)));
        if (script.open(QIODevice::WriteOnly))
            script.write(text);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A runtime and state folder of its own, and no session bus to announce itself on (nor an
    // X server to find one through): two servers on one bus cannot both start.
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "HOME"})
        environment.insert(QString::fromLatin1(name), m_folder.path());
    for (const char* name :
         {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"})
        environment.remove(QString::fromLatin1(name));
    m_process.setProcessEnvironment(environment);
    // It goes with the test, even when the test crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.setProgram(QStringLiteral("pulseaudio"));
}

PulseServer::~PulseServer()
{
    // A frozen server is resumed before it is killed and waited for.
    thaw();
    kill();
}

bool PulseServer::start()
{
    return launch(QStringLiteral("server.pa"), "mic");
}

bool PulseServer::startWithoutMicrophone()
{
    // Without a microphone, readiness is judged by the null sink's monitor source, which is listed
    // among the sources.
    return launch(QStringLiteral("speaker.pa"), "spk.monitor");
}

bool PulseServer::launch(const QString& script, const QByteArray& readyWhenListed)
{
    // `-n` skips the default script so only ours is run; `--exit-idle-time=-1` keeps the server up
    // with no clients, and its log goes to the file `log` reads.
    m_process.setArguments(
        {QStringLiteral("-n"), QStringLiteral("-F"), m_folder.filePath(script),
         QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
         QStringLiteral("--high-priority=no"),
         QStringLiteral("--log-target=file:") + m_folder.filePath(QStringLiteral("server.log"))});
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    // Ready once its sources are there.
    return waitFor([&] {
        QProcess info;
        info.start(QStringLiteral("pactl"),
                   {QStringLiteral("-s"), address(), QStringLiteral("list"),
                    QStringLiteral("short"), QStringLiteral("sources")});
        info.waitForFinished();
        // A non-zero exit means the server does not answer yet.
        return info.exitCode() == 0 && info.readAllStandardOutput().contains(readyWhenListed);
    });
}

void PulseServer::kill()
{
    // Nothing to do when the process is not running, so the destructor is harmless after a test's
    // own kill.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

void PulseServer::freeze()
{
    // The state check matters because `processId` is 0 when nothing runs, and signalling pid 0
    // would reach the test's whole process group.
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void PulseServer::thaw()
{
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

QString PulseServer::address() const
{
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("native"));
}

QByteArray PulseServer::pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"),
                  QStringList{QStringLiteral("-s"), address()} + arguments);
    process.waitForFinished();
    // Only standard output is returned.
    return process.readAllStandardOutput().trimmed();
}

QByteArray PulseServer::log() const
{
    QFile file(m_folder.filePath(QStringLiteral("server.log")));
    // Empty when the log file does not exist, e.g. before the first start.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quillmark::testing

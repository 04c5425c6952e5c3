/*
 * Starts a private dbus-daemon from a config file written into a temporary folder, reads the
 * address the daemon prints, and hands out named connections to that bus. Any failure in
 * construction (no folder, config not written, daemon not started, no address line within the
 * wait) leaves the address empty, which isRunning reports. The destructor first closes every
 * connection handed out and then stops the daemon.
 */
#include "PrivateBus.h"

#include <QFile>

namespace quillmark::testing {

namespace {

/// A session bus that starts no services of the system's on demand (no keyring, no portal):
/// what a test needs on it, it runs itself.
constexpr char busConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus() : m_daemon(std::make_unique<QProcess>())
{
    const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!m_folder.isValid() || !config.open(QIODevice::WriteOnly) || config.write(busConfig) < 0)
        return;
    config.close();
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon as this child, so terminate reaches it; --print-address=1 writes
    // the address to standard output.
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(10000))
        return;
    // The daemon prints its address once it listens.
    while (!m_daemon->canReadLine() && m_daemon->waitForReadyRead(10000)) {
    }
    // With no full line, readLine gives nothing and the address stays empty.
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon->state() != QProcess::NotRunning) {
        // Terminate first, killing only when the daemon ignores it for five seconds.
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000))
            m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    // Adding the address keeps the same role's connection on another PrivateBus apart, e.g.
    // "test@unix:path=…".
    const QString unique = name + QLatin1Char('@') + m_address;
    m_connections << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace quillmark::testing

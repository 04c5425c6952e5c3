#include "PrivateBus.h"

namespace quillmark::testing {

PrivateBus::PrivateBus() : m_daemon(std::make_unique<QProcess>())
{
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(10000))
        return;
    // The daemon prints its address once it listens.
    while (!m_daemon->canReadLine() && m_daemon->waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000))
            m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    const QString unique = name + QLatin1Char('@') + m_address;
    m_connections << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace quillmark::testing

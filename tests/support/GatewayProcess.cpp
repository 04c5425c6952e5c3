/*
 * Runs the gateway executable as a child process for one test. start() kills any earlier run, adds
 * the port and record-file options (and in dev mode a sign-in port of 0), then reads the first
 * stdout lines to learn its URLs. record() parses the JSON-lines file the gateway writes into the
 * temporary folder. The destructor kills the process too.
 */
#include "support/GatewayProcess.h"

#include <QFile>
#include <QJsonDocument>

namespace quillmark::testing {

GatewayProcess::GatewayProcess(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
    // Separate channels keep stderr text out of the stdout lines start() parses.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

GatewayProcess::~GatewayProcess()
{
    kill();
}

bool GatewayProcess::start(quint16 port)
{
    // Calling start() again, for example after kill() to mimic a crash, replaces the earlier
    // process.
    kill();
    QStringList arguments = m_arguments;
    arguments << QStringLiteral("--port") << QString::number(port) << QStringLiteral("--record")
              << recordPath();
    const bool dev = arguments.contains(QStringLiteral("--dev"));
    // A sign-in port the test passed itself is kept.
    if (dev && !arguments.contains(QStringLiteral("--signin-port")))
        arguments << QStringLiteral("--signin-port")
                  << QStringLiteral("0"); // tests run side by side
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // The gateway prints "listening on URL" once it accepts connections, and with --dev then
    // "sign-in on URL".
    const auto readLine = [this]() -> QByteArray {
        // Waits until a whole line is buffered; a 10 s timeout returns empty, which then fails the
        // prefix check.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return {};
        }
        return m_process.readLine().trimmed();
    };
    const QByteArray line = readLine();
    if (!line.startsWith("listening on "))
        return false;
    // mid(13) drops the "listening on " prefix.
    m_url = QUrl(QString::fromUtf8(line.mid(13)));
    if (dev) {
        const QByteArray signIn = readLine();
        if (!signIn.startsWith("sign-in on "))
            return false;
        // mid(11) drops the "sign-in on " prefix.
        m_signInUrl = QUrl(QString::fromUtf8(signIn.mid(11)));
    }
    // Only the main URL's validity decides the result.
    return m_url.isValid();
}

void GatewayProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool GatewayProcess::writeScenario(const QString& path, const QJsonObject& scenario)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(scenario).toJson()) > 0;
}

QList<QJsonObject> GatewayProcess::record() const
{
    QFile file(recordPath());
    QList<QJsonObject> lines;
    // A missing file, as before the gateway records anything, gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The blank piece after the final newline is skipped; a line that is not JSON becomes an
        // empty object.
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

QByteArray GatewayProcess::errorOutput()
{
    return m_process.readAllStandardError();
}

QByteArray GatewayProcess::output()
{
    return m_process.readAllStandardOutput();
}

} // namespace quillmark::testing

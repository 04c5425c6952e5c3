// quillmarkctl link: a gateway session driven from standard input, for trying a gateway by hand
// or from a script.
#include "backend/BackendClient.h"
#include "wire/MessageDescription.h"
#include "backend/QtWebSocketConnection.h"
#include "core/QtScheduler.h"
#include "ctl/Commands.h"
#include "ctl/LinkScript.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <unistd.h>

namespace quillmark::ctl {

namespace {

// Maps each connection state to the line that is printed; only failed carries the state's message,
// as in "state failed: " followed by that message.
QByteArray stateLine(const BackendConnectionState& state)
{
    using Kind = BackendConnectionState::Kind;
    switch (state.kind) {
    case Kind::failed:
        return "state failed: " + state.message.toUtf8();
    case Kind::disconnected:
        return "state disconnected";
    case Kind::connecting:
        return "state connecting";
    case Kind::connected:
        return "state connected";
    case Kind::unauthorized:
        return "state unauthorized";
    }
    // This is reached only when kind holds a value outside the enumerators, and it gives an empty
    // line.
    return {};
}

/// Standard input and output around a link script.
class LinkSession final : public QObject {
public:
    // Members are built in declaration order, so the client gets a scheduler that already exists
    // and the script a client that already exists; the token provider hands the same fixed token
    // to every connect at once.
    LinkSession(const QUrl& url, QString token)
        : m_client(m_scheduler, std::make_shared<QtWebSocketConnector>()),
          m_script(
              m_scheduler, m_client,
              [token = std::move(token)](std::function<void(TokenResult)> done) { done(token); }),
          m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_client.setEndpoint(url);
        m_client.onConnectionChange = [](const BackendConnectionState& state) {
            printLine(stateLine(state));
        };
        m_client.onEvent = [](const ServerMessage& message) {
            printLine("event " + describe(message));
        };
        m_client.onAudio = [](const QByteArray& audio) {
            printLine("audio " + QByteArray::number(audio.size()));
        };
        m_script.onError = [](const QString& message) { printError(message); };
        // The stdin notifier is switched off first so that no further line reaches a finished
        // script, and then the event loop exits with the script's status of 0 or 1.
        m_script.onFinished = [this](int status) {
            m_input.setEnabled(false);
            QCoreApplication::exit(status);
        };
        QObject::connect(&m_input, &QSocketNotifier::activated, this, &LinkSession::readInput);
    }

    void start() { m_script.start(); }

private:
    // Bytes accumulate in m_line across reads, because one read can end partway through a line.
    void readInput()
    {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A count of zero is the end of input and a negative count is an error; both flush any
        // partial line and end the script.
        if (count <= 0) {
            m_input.setEnabled(false);
            feed(m_line); // a last line without a newline
            m_line.clear();
            m_script.end();
            return;
        }
        m_line.append(buffer, count);
        qsizetype end;
        // Each complete line is cut off together with its newline; for example, "ping\ntex" feeds
        // "ping" and keeps "tex" for the next read.
        while ((end = m_line.indexOf('\n')) >= 0) {
            const QByteArray line = m_line.left(end);
            m_line.remove(0, end + 1);
            feed(line);
        }
    }

    void feed(const QByteArray& bytes)
    {
        // Trimming removes surrounding whitespace, including a trailing '\r', and blank lines are
        // never fed.
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (!line.isEmpty())
            m_script.feed(line);
    }

    QtScheduler m_scheduler;
    BackendClient m_client;
    LinkScript m_script;
    QSocketNotifier m_input;
    QByteArray m_line;
};

} // namespace

int linkCommand(const QStringList& arguments)
{
    QString url;
    QString tokenFile;
    // The arguments are one URL not starting with "--" and an optional --token-file FILE, in
    // either order; a second URL, an unknown flag or a trailing --token-file is a usage error.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--token-file" && i + 1 < arguments.size())
            tokenFile = arguments[++i];
        else if (url.isEmpty() && !arguments[i].startsWith(u"--"))
            url = arguments[i];
        else {
            printError(QStringLiteral("usage: quillmarkctl link URL [--token-file FILE]"));
            return 2;
        }
    }
    if (url.isEmpty()) {
        printError(QStringLiteral("usage: quillmarkctl link URL [--token-file FILE]"));
        return 2;
    }
    // Without a token file, a development gateway (which takes any token) is assumed.
    QString token = QStringLiteral("dev");
    if (!tokenFile.isEmpty()) {
        QFile file(tokenFile);
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(tokenFile, file.errorString()));
            return 1;
        }
        // Surrounding whitespace is trimmed, so the file's trailing newline does not become part
        // of the token.
        token = QString::fromUtf8(file.readAll().trimmed());
    }
    LinkSession session(QUrl(url), token);
    session.start();
    // exec returns the status that onFinished passed to QCoreApplication::exit.
    return QCoreApplication::exec();
}

} // namespace quillmark::ctl

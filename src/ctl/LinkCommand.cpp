// quillmarkctl link: a gateway session driven from standard input, for trying a gateway by hand
// or from a script.
#include "backend/BackendClient.h"
#include "backend/MessageDescription.h"
#include "backend/QtWebSocketConnection.h"
#include "core/QtScheduler.h"
#include "ctl/Commands.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QUuid>

#include <unistd.h>

namespace quillmark::ctl {

namespace {

constexpr qsizetype frameBytes = 3200; // 100 ms of 16 kHz mono s16le
constexpr auto framePeriod = std::chrono::milliseconds(100);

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
    return {};
}

class LinkSession final : public QObject {
public:
    LinkSession(const QUrl& url, QString token)
        : m_client(m_scheduler, std::make_shared<QtWebSocketConnector>()),
          m_token(std::move(token)), m_input(STDIN_FILENO, QSocketNotifier::Read)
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
        QObject::connect(&m_input, &QSocketNotifier::activated, this, &LinkSession::readInput);
        m_audioTimer.setInterval(framePeriod);
        QObject::connect(&m_audioTimer, &QTimer::timeout, this, &LinkSession::sendFrame);
    }

    void start() { connectClient(); }

private:
    void connectClient()
    {
        m_client.connect([token = m_token](std::function<void(TokenResult)> done) { done(token); });
    }

    void readInput()
    {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            m_input.setEnabled(false);
            m_inputEnded = true;
            finishIfDone();
            return;
        }
        m_line.append(buffer, count);
        qsizetype end;
        while ((end = m_line.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_line.left(end)).trimmed();
            m_line.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            // Commands keep the order of the script: those after an audio file wait until its
            // last frame has gone (an end_audio closes the audio sent before it).
            if (isStreaming())
                m_waiting.append(line);
            else
                run(line);
        }
    }

    bool isStreaming() const { return !m_audio.isEmpty(); }

    void runWaiting()
    {
        while (!isStreaming() && !m_waiting.isEmpty())
            run(m_waiting.takeFirst());
    }

    void run(const QString& line)
    {
        const qsizetype space = line.indexOf(u' ');
        const QString command = space < 0 ? line : line.left(space);
        const QString argument = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (command == u"hello") {
            m_client.send(ClientMessage::hello(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                               16000, QStringLiteral("pcm_s16le"),
                                               TypeFormat::plaintext));
        } else if (command == u"end_audio") {
            m_client.send(ClientMessage::endAudio());
        } else if (command == u"barge_in") {
            m_client.send(ClientMessage::bargeIn());
        } else if (command == u"ping") {
            m_client.send(ClientMessage::ping());
        } else if (command == u"text") {
            m_client.send(ClientMessage::text(argument, true));
        } else if (command == u"audio") {
            queueAudio(argument);
        } else if (command == u"disconnect") {
            m_client.disconnect();
        } else if (command == u"connect") {
            connectClient();
        } else if (command == u"quit") {
            quit();
        } else {
            printError(QStringLiteral("unknown command '%1' (hello, end_audio, barge_in, ping, "
                                      "text MESSAGE, audio FILE, disconnect, connect, quit)")
                           .arg(command));
        }
    }

    void queueAudio(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            return;
        }
        // Whole frames only, as the microphone path sends them; a partial last frame is dropped.
        const QByteArray audio = file.readAll();
        m_audio.append(audio.left(audio.size() - audio.size() % frameBytes));
        if (!m_audioTimer.isActive()) {
            m_audioTimer.start();
            sendFrame();
        }
    }

    void sendFrame()
    {
        if (!m_audio.isEmpty()) {
            m_client.sendAudio(m_audio.left(frameBytes));
            m_audio.remove(0, frameBytes);
        }
        if (m_audio.isEmpty()) {
            m_audioTimer.stop();
            runWaiting();
            finishIfDone();
        }
    }

    // At the end of input, audio still being streamed and the commands after it go out first.
    void finishIfDone()
    {
        if (m_inputEnded && !isStreaming() && m_waiting.isEmpty())
            quit();
    }

    void quit()
    {
        m_client.disconnect();
        QCoreApplication::quit();
    }

    QtScheduler m_scheduler;
    BackendClient m_client;
    QString m_token;
    QSocketNotifier m_input;
    QByteArray m_line;
    bool m_inputEnded = false;
    QByteArray m_audio;
    QTimer m_audioTimer;
    QStringList m_waiting; ///< commands read while audio streams
};

} // namespace

int linkCommand(const QStringList& arguments)
{
    QString url;
    QString tokenFile;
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
        token = QString::fromUtf8(file.readAll().trimmed());
    }
    LinkSession session(QUrl(url), token);
    session.start();
    QCoreApplication::exec();
    return 0;
}

} // namespace quillmark::ctl

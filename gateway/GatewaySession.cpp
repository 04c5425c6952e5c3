/*
 * Plays a scripted scenario to one WebSocket client. Each client message is recorded, and its kind
 * picks a list of scenario actions appended to a queue. runNext works the queue until an action
 * must pause, either a timed wait or a speech file streamed as binary chunks, and the single-shot
 * m_timer resumes it. m_running stays set through such a pause, so actions queued meanwhile wait
 * their turn. A barge_in, close, drop or disconnect clears the queue and any speech in progress.
 */
#include "GatewaySession.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace quillmark::gateway {

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

GatewaySession::GatewaySession(QWebSocket* socket, QTcpSocket* tcp, int connectionId,
                               const Scenario& scenario, Recorder& recorder, QObject* parent)
    : QObject(parent), m_socket(socket), m_tcp(tcp), m_connectionId(connectionId),
      m_scenario(scenario), m_recorder(recorder)
{
    // The session owns the socket from here on, and it is deleted with the session.
    m_socket->setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &GatewaySession::runNext);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &GatewaySession::onText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &GatewaySession::onBinary);
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        stopActions();
        m_recorder.event(m_connectionId, QStringLiteral("closed"));
        emit finished();
    });
}

GatewaySession::~GatewaySession()
{
    // The socket, a child, is destroyed after this body; cutting its connections first keeps
    // anything it emits then from reaching a half-destroyed session.
    m_socket->disconnect(this);
}

void GatewaySession::start()
{
    m_recorder.event(m_connectionId, QStringLiteral("open"));
    m_socket->sendTextMessage(compact(
        {{QStringLiteral("type"), QStringLiteral("ready")},
         {QStringLiteral("userId"), QStringLiteral("local-user")},
         {QStringLiteral("sessionId"), QUuid::createUuid().toString(QUuid::WithoutBraces)}}));
    play(m_scenario.afterConnect);
}

void GatewaySession::onText(const QString& message)
{
    m_recorder.text(m_connectionId, message);
    // Text that is not a JSON object gives an empty type, so it is only recorded.
    const QString type =
        QJsonDocument::fromJson(message.toUtf8()).object().value(u"type").toString();
    if (type == u"ping") {
        m_socket->sendTextMessage(compact({{QStringLiteral("type"), QStringLiteral("pong")}}));
    } else if (type == u"hello") {
        // A hello starts a new turn, so afterAudioFrames counts from frame 1 again.
        m_framesThisTurn = 0;
        play(m_scenario.afterHello);
    } else if (type == u"end_audio") {
        play(m_scenario.afterEndAudio);
    } else if (type == u"text") {
        play(m_scenario.afterText);
    } else if (type == u"barge_in") {
        stopActions(); // the user interrupted: the speech in progress ends
        play(m_scenario.afterBargeIn);
    }
}

void GatewaySession::onBinary(const QByteArray& bytes)
{
    m_recorder.binary(m_connectionId, bytes);
    ++m_framesThisTurn;
    // A count with no entry gives an empty list, which play ignores. With everyAudioFrames 10,
    // frames 10, 20, 30 also play everyAudioFramesActions, after the count's own entry.
    play(m_scenario.afterAudioFrames.value(m_framesThisTurn));
    if (m_scenario.everyAudioFrames > 0 && m_framesThisTurn % m_scenario.everyAudioFrames == 0)
        play(m_scenario.everyAudioFramesActions);
}

void GatewaySession::play(const Actions& actions)
{
    if (actions.isEmpty())
        return;
    m_pending.insert(m_pending.end(), actions.begin(), actions.end());
    // During a wait or speech m_running is still set, so new actions only join the queue.
    if (!m_running)
        runNext();
}

void GatewaySession::stopActions()
{
    m_pending.clear();
    m_timer.stop();
    m_speech.clear();
    m_running = false;
}

void GatewaySession::runNext()
{
    // The timer fired during speech: send the next chunk instead of taking another action.
    if (!m_speech.isEmpty()) {
        sendSpeechChunk();
        return;
    }
    m_running = true;
    while (!m_pending.empty()) {
        const Action action = m_pending.front();
        m_pending.pop_front();
        switch (action.kind) {
        case Action::Kind::sendEvent:
            m_socket->sendTextMessage(compact(action.event));
            break;
        case Action::Kind::sendText:
            m_socket->sendTextMessage(action.text);
            break;
        case Action::Kind::sendLarge: {
            const QString prefix = QStringLiteral(R"({"type":"assistant_text","text":")");
            // The prefix is 33 characters and the closing quote and brace 2, so size 100 gives 65
            // x's and a 100-character message; any size below 35 gives 35 characters.
            const qint64 fill = std::max<qint64>(0, action.size - prefix.size() - 2);
            m_socket->sendTextMessage(prefix + QString(fill, u'x') + QStringLiteral("\"}"));
            break;
        }
        case Action::Kind::wait:
            // The loop stops here; the timer's timeout calls runNext to go on with the next
            // action.
            m_timer.start(action.milliseconds);
            return;
        case Action::Kind::speech:
            streamSpeech(action);
            return;
        case Action::Kind::close:
            stopActions();
            m_socket->close(QWebSocketProtocol::CloseCode(action.code), action.reason);
            return;
        case Action::Kind::drop:
            stopActions();
            m_socket->abort();
            return;
        case Action::Kind::stopReading:
            if (m_tcp) {
                // Nothing takes the bytes out of the socket any more, and a full read buffer
                // stops the reading from the network: the client's sends back up.
                m_tcp->setReadBufferSize(1);
                // Removes every receiver of readyRead, the WebSocket's included.
                QObject::disconnect(m_tcp, &QIODevice::readyRead, nullptr, nullptr);
            }
            break;
        }
    }
    m_running = false;
}

void GatewaySession::streamSpeech(const Action& action)
{
    QFile file(action.file);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("quillmark-gateway: cannot read speech file %s", qPrintable(action.file));
        runNext();
        return;
    }
    m_speech = file.readAll();
    m_speechOffset = 0;
    m_chunkSizes = action.chunkSizes;
    m_chunkIndex = 0;
    // At least 1, so the pacing in sendSpeechChunk never divides by zero.
    m_speechRate = std::max(1, action.sampleRate);
    m_speechRealtime = action.realtime;
    m_speechClock.start();
    m_speechSentMs = 0;
    if (m_speech.isEmpty()) {
        runNext();
        return;
    }
    sendSpeechChunk();
}

void GatewaySession::sendSpeechChunk()
{
    // Chunk sizes repeat in a cycle: with 3200 and 1600 the chunks are 3200, 1600, 3200 and so on;
    // the last chunk is whatever remains.
    const qint64 size = m_chunkSizes[m_chunkIndex % m_chunkSizes.size()];
    ++m_chunkIndex;
    const QByteArray chunk = m_speech.mid(m_speechOffset, size);
    m_speechOffset += chunk.size();
    m_socket->sendBinaryMessage(chunk);
    if (m_speechOffset >= m_speech.size()) {
        // The last chunk is out; what follows the speech (speak_end, say) goes at once.
        m_speech.clear();
        runNext();
        return;
    }
    // Each chunk leaves when the audio before it would have played (16-bit mono samples).
    m_speechSentMs += chunk.size() * 1000 / (2 * m_speechRate);
    const qint64 delay =
        m_speechRealtime ? std::max<qint64>(0, m_speechSentMs - m_speechClock.elapsed()) : 0;
    // Without realtime the delay is 0, but the next chunk still goes through the timer, so the
    // event loop runs between chunks.
    m_timer.start(int(delay));
}

} // namespace quillmark::gateway

/*
 * Connects one client websocket to its speech worker. Text messages open and close spoken turns,
 * binary audio goes to the worker while a turn is listening, and typed text is answered directly.
 * Final transcripts are paired, oldest first, with queued end_audio records, and spoken answers
 * become numbered utterances for the worker. Speech signals are filtered against the shared
 * cancellation counter and the current utterance, so each speak_start gets one speak_end. Each
 * reply ends with a timing line on stdout.
 */
#include "LiveSession.h"

#include "CommandAgent.h"
#include "LiveEngine.h"
#include "LiveWorker.h"
#include "wire/WebsiteAddress.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

#include <cstdio>
#include <limits>

namespace quillmark::gateway::live {

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A timing below zero means not measured: -1 prints as none, and 42 prints as 42.
QString figure(qint64 milliseconds)
{
    return milliseconds < 0 ? QStringLiteral("none") : QString::number(milliseconds);
}

} // namespace

LiveSession::LiveSession(QWebSocket* socket, int connectionId, LiveEngine& engine,
                         Recorder& recorder, QObject* parent)
    : QObject(parent), m_socket(socket), m_connectionId(connectionId), m_recorder(recorder),
      m_cancelledUpTo(std::make_shared<std::atomic<quint64>>(0))
{
    m_socket->setParent(this);
    m_worker = engine.createWorker(m_cancelledUpTo);
    connect(m_worker, &LiveWorker::partialTranscript, this, &LiveSession::onPartial);
    connect(m_worker, &LiveWorker::finalTranscript, this, &LiveSession::onFinal);
    connect(m_worker, &LiveWorker::speechStarted, this, &LiveSession::onSpeechStarted);
    connect(m_worker, &LiveWorker::speechChunk, this, &LiveSession::onSpeechChunk);
    connect(m_worker, &LiveWorker::speechFinished, this, &LiveSession::onSpeechFinished);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &LiveSession::onText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &LiveSession::onBinary);
    // This records the close and emits finished; the session does not delete itself here.
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        m_recorder.event(m_connectionId, QStringLiteral("closed"));
        emit finished();
    });
}

LiveSession::~LiveSession()
{
    // Dropping the socket's connections first keeps its signals, such as disconnected, from
    // reaching a session that is being destroyed.
    m_socket->disconnect(this);
    // Whatever the worker is saying stops at its next piece; it goes once it is done.
    m_cancelledUpTo->store(std::numeric_limits<quint64>::max());
    // The worker lives on the engine thread, so it is deleted by that thread's event loop.
    m_worker->deleteLater();
}

void LiveSession::start()
{
    m_recorder.event(m_connectionId, QStringLiteral("open"));
    send({{QStringLiteral("type"), QStringLiteral("ready")},
          {QStringLiteral("userId"), QStringLiteral("local-user")},
          {QStringLiteral("sessionId"), newId()}});
    // A development account: some credit and a subscription that renews in a month.
    send({{QStringLiteral("type"), QStringLiteral("billing")},
          {QStringLiteral("balanceUsd"), 12.5},
          {QStringLiteral("subscriptionActive"), true},
          {QStringLiteral("subscriptionStatus"), QStringLiteral("active")},
          {QStringLiteral("currentPeriodEnd"),
           double(QDateTime::currentDateTimeUtc().addDays(30).toSecsSinceEpoch())},
          {QStringLiteral("accountUrl"), website::accountPage()},
          {QStringLiteral("topupUrl"), website::topupPage()}});
    // The call is queued onto the engine thread, so the decoder loads there before the first turn
    // and the socket thread is not blocked.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->prepare(); });
}

void LiveSession::send(const QJsonObject& event)
{
    m_socket->sendTextMessage(compact(event));
}

QString LiveSession::nextTurn()
{
    // A turn label is the connection id and a running count: connection 3's second turn is 3.2.
    return QStringLiteral("%1.%2").arg(m_connectionId).arg(++m_turnCount);
}

void LiveSession::onText(const QString& message)
{
    m_recorder.text(m_connectionId, message);
    // Text that is not a JSON object gives an empty object, so its type is empty and no branch
    // runs.
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString type = object.value(u"type").toString();
    if (type == u"ping") {
        send({{QStringLiteral("type"), QStringLiteral("pong")}});
    } else if (type == u"hello") {
        const std::optional<TypeFormat> format =
            typeFormatFromRaw(object.value(u"format").toString());
        // The format is taken even when the audio settings below are rejected.
        if (format)
            m_format = *format;
        // Only 16000 Hz pcm_s16le is accepted. Anything else stops listening, so binary audio is
        // dropped until a valid hello arrives.
        if (object.value(u"sampleRate").toInt() != 16000 ||
            object.value(u"encoding").toString() != u"pcm_s16le") {
            m_listening = false;
            send({{QStringLiteral("type"), QStringLiteral("error")},
                  {QStringLiteral("code"), QStringLiteral("unsupported_audio")},
                  {QStringLiteral("message"), QStringLiteral("send 16000 Hz pcm_s16le")}});
            return;
        }
        m_listening = true;
        m_listeningTurn = nextTurn();
        // Audio sent after this is queued behind beginTurn on the same worker, so it reaches an
        // open turn.
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->beginTurn(); });
    } else if (type == u"end_audio") {
        m_listening = false;
        Ending& ending = m_ending.emplace_back();
        // Taking the turn clears it. When the turn is empty, onFinal gives the reply a fresh
        // number.
        ending.turn = std::exchange(m_listeningTurn, QString());
        ending.sinceEndAudio.start();
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->endTurn(); });
    } else if (type == u"set_format") {
        if (const std::optional<TypeFormat> format =
                typeFormatFromRaw(object.value(u"format").toString()))
            m_format = *format;
    } else if (type == u"text") {
        const QString text = object.value(u"text").toString().trimmed();
        // Blank text is ignored. speak defaults to true, and a typed turn has no recognition time
        // (-1).
        if (!text.isEmpty())
            reply(nextTurn(), text, -1, object.value(u"speak").toBool(true));
    } else if (type == u"barge_in") {
        bargeIn();
    }
}

void LiveSession::onBinary(const QByteArray& bytes)
{
    m_recorder.binary(m_connectionId, bytes);
    // Audio outside a turn is recorded but never decoded.
    if (m_listening)
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, bytes] { worker->audio(bytes); });
}

void LiveSession::onPartial(const QString& text)
{
    // The worker's signals arrive in order: every partial of a turn comes before its final.
    send({{QStringLiteral("type"), QStringLiteral("transcript")},
          {QStringLiteral("text"), text},
          {QStringLiteral("final"), false}});
}

void LiveSession::onFinal(const QString& text)
{
    // A final with no pending end_audio has no turn to belong to, so it is dropped.
    if (m_ending.empty())
        return;
    const Ending ending = m_ending.front();
    m_ending.pop_front();
    // Recognition time runs from the client's end_audio to this final.
    const qint64 recogniseMs = ending.sinceEndAudio.elapsed();
    // An empty final still uses up its ending, so later finals stay paired with their own
    // end_audio.
    if (text.isEmpty()) {
        send({{QStringLiteral("type"), QStringLiteral("error")},
              {QStringLiteral("code"), QStringLiteral("stt_error")},
              {QStringLiteral("message"), QStringLiteral("no words recognised")}});
        return;
    }
    send({{QStringLiteral("type"), QStringLiteral("transcript")},
          {QStringLiteral("text"), text},
          {QStringLiteral("final"), true}});
    reply(ending.turn.isEmpty() ? nextTurn() : ending.turn, text, recogniseMs, true);
}

void LiveSession::reply(const QString& turn, const QString& heard, qint64 recogniseMs, bool speak)
{
    Utterance utterance;
    utterance.turn = turn;
    utterance.heard = heard;
    utterance.recogniseMs = recogniseMs;
    utterance.sinceReply.start();

    const AgentReply answer = live::answer(heard, m_format);
    for (const QJsonObject& event : answer.events)
        send(event);
    send({{QStringLiteral("type"), QStringLiteral("assistant_text")},
          {QStringLiteral("text"), answer.sentence}});
    // An unspoken reply gets no utterance number; its timing line is printed at once, with speech
    // as none.
    if (!speak) {
        printTiming(utterance, -1);
        return;
    }
    utterance.id = newId();
    // Numbers start at 1, so 0 can mean no utterance, both in m_speaking and in the cancellation
    // counter.
    const quint64 number = m_nextUtterance++;
    m_utterances.insert(number, utterance);
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, number, sentence = answer.sentence] {
        worker->speak(number, sentence);
    });
}

void LiveSession::bargeIn()
{
    // Everything said so far stops, including pieces already made and on their way here.
    m_cancelledUpTo->store(m_nextUtterance - 1);
    // With utterances 1 to 3 issued, the store above holds 3, so reply 4 still plays. When nothing
    // is being spoken, there is no speak_end to send.
    if (m_speaking == 0)
        return;
    // The client stopped playing when it sent barge_in; the end still closes the utterance, so
    // that every speak_start has its speak_end.
    send({{QStringLiteral("type"), QStringLiteral("speak_end")},
          {QStringLiteral("utteranceId"), m_utterances.value(m_speaking).id}});
    m_speaking = 0;
}

void LiveSession::onSpeechStarted(quint64 utterance)
{
    // A cancelled or unknown utterance gets no speak_start and leaves m_speaking unchanged; its
    // speechFinished still arrives and clears its record.
    if (utterance <= m_cancelledUpTo->load() || !m_utterances.contains(utterance))
        return;
    m_speaking = utterance;
    send({{QStringLiteral("type"), QStringLiteral("speak_start")},
          {QStringLiteral("utteranceId"), m_utterances.value(utterance).id},
          {QStringLiteral("sampleRate"), LiveEngine::outputRate},
          {QStringLiteral("encoding"), QStringLiteral("pcm_s16le")}});
}

void LiveSession::onSpeechChunk(quint64 utterance, const QByteArray& pcm)
{
    // After a barge-in m_speaking is 0, so chunks of the stopped utterance that are still queued
    // are dropped.
    if (utterance != m_speaking || utterance <= m_cancelledUpTo->load())
        return;
    Utterance& current = m_utterances[utterance];
    if (current.firstSpeechMs < 0)
        current.firstSpeechMs = current.sinceReply.elapsed();
    m_socket->sendBinaryMessage(pcm);
}

void LiveSession::onSpeechFinished(quint64 utterance, qint64 synthesisMs)
{
    // A barge-in has already sent this utterance's speak_end and zeroed m_speaking, so speak_end
    // is never sent twice.
    if (utterance == m_speaking) {
        send({{QStringLiteral("type"), QStringLiteral("speak_end")},
              {QStringLiteral("utteranceId"), m_utterances.value(utterance).id}});
        m_speaking = 0;
    }
    // take removes the record, so each utterance's timing is printed once, whether or not it was
    // cancelled.
    printTiming(m_utterances.take(utterance), synthesisMs);
}

void LiveSession::printTiming(const Utterance& utterance, qint64 speechMs)
{
    // One line a reply, for benchmarks that take the gateway's share out of their figures.
    // A typed message may hold line breaks and quotes: the line stays one line, its quotes whole.
    QString heard = utterance.heard.simplified();
    heard.replace(u'"', u'\'');
    const QString line =
        QStringLiteral("turn %1 heard=\"%2\" recognise_ms=%3 first_speech_ms=%4 speech_ms=%5\n")
            .arg(utterance.turn, heard, figure(utterance.recogniseMs),
                 figure(utterance.firstSpeechMs), figure(speechMs));
    // The line is flushed at once, so a reader on a pipe sees each line as soon as it is printed.
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace quillmark::gateway::live

#pragma once

#include "Recorder.h"
#include "wire/TypeFormat.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QWebSocket>

#include <atomic>
#include <deque>
#include <memory>
#include <utility>

namespace quillmark::gateway::live {

class LiveEngine;
class LiveWorker;

/// One client connection answered by the live engine: its spoken turns are recognised, its
/// turns and typed messages answered by the command agent, and the answers spoken. The socket
/// is served on this object's thread; the speech work runs on the engine's.
class LiveSession final : public QObject {
    Q_OBJECT
public:
    LiveSession(QWebSocket* socket, int connectionId, LiveEngine& engine, Recorder& recorder,
                QObject* parent = nullptr);
    ~LiveSession() override;

    /// Sends ready and the billing snapshot.
    void start();

signals:
    void finished();

private:
    // A reply being spoken, and what the turn's timing line says about it.
    struct Utterance {
        QString id;
        QString turn;
        QString heard;
        qint64 recogniseMs = -1;
        QElapsedTimer sinceReply;
        qint64 firstSpeechMs = -1;
    };

    void onText(const QString& message);
    void onBinary(const QByteArray& bytes);
    void onPartial(const QString& text);
    void onFinal(const QString& text);
    void onSpeechStarted(quint64 utterance);
    void onSpeechChunk(quint64 utterance, const QByteArray& pcm);
    void onSpeechFinished(quint64 utterance, qint64 synthesisMs);
    void reply(const QString& turn, const QString& heard, qint64 recogniseMs, bool speak);
    void bargeIn();
    void send(const QJsonObject& event);
    QString nextTurn();
    static void printTiming(const Utterance& utterance, qint64 speechMs);

    QWebSocket* m_socket;
    int m_connectionId;
    Recorder& m_recorder;
    LiveWorker* m_worker;
    std::shared_ptr<std::atomic<quint64>> m_cancelledUpTo;
    TypeFormat m_format = TypeFormat::markdown;
    int m_turnCount = 0;
    bool m_listening = false; // between a hello and its end_audio
    QString m_listeningTurn;  // the spoken turn whose audio arrives
    // The turns that ended (end_audio) and wait for their final transcript, oldest first.
    struct Ending {
        QString turn;
        QElapsedTimer sinceEndAudio;
    };
    std::deque<Ending> m_ending;
    quint64 m_nextUtterance = 1;
    quint64 m_speaking = 0; // the utterance between its speak_start and speak_end, if any
    QMap<quint64, Utterance> m_utterances;
};

} // namespace quillmark::gateway::live

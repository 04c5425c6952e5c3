#pragma once

#include "Recorder.h"
#include "Scenario.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <deque>

namespace quillmark::gateway {

/// One client connection: answers ping with pong, records what arrives, and plays the scenario.
class GatewaySession final : public QObject {
    Q_OBJECT
public:
    GatewaySession(QWebSocket* socket, QTcpSocket* tcp, int connectionId, const Scenario& scenario,
                   Recorder& recorder, QObject* parent = nullptr);
    ~GatewaySession() override;

    /// Sends ready and plays the after-connect actions.
    void start();

signals:
    void finished();

private:
    void onText(const QString& message);
    void onBinary(const QByteArray& bytes);
    void play(const Actions& actions);
    void runNext();
    void streamSpeech(const Action& action);
    void sendSpeechChunk();
    void stopActions();

    QWebSocket* m_socket;
    QPointer<QTcpSocket> m_tcp;
    int m_connectionId;
    const Scenario& m_scenario;
    Recorder& m_recorder;
    qint64 m_framesThisTurn = 0;

    std::deque<Action> m_pending;
    bool m_running = false;
    QTimer m_timer;

    // The speech being streamed.
    QByteArray m_speech;
    qint64 m_speechOffset = 0;
    QList<qint64> m_chunkSizes;
    int m_chunkIndex = 0;
    int m_speechRate = 24000;
    bool m_speechRealtime = true;
    QElapsedTimer m_speechClock;
    qint64 m_speechSentMs = 0;
};

} // namespace quillmark::gateway

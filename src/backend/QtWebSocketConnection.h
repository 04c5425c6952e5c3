#pragma once

#include "backend/WebSocketPort.h"

#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include <deque>

namespace quillmark {

/// The gateway socket on Qt WebSockets. A send completes once Qt has written all of its bytes to
/// the network; sends made before the handshake completes wait for it. wss:// verifies the
/// server's certificate (TLS errors are never ignored).
class QtWebSocketConnection final : public QObject, public WebSocketConnection {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds handshakeTimeout{60};

    QtWebSocketConnection();
    ~QtWebSocketConnection() override;

    void open(const QUrl& url, const QByteArray& authorization) override;
    void sendText(const QString& text, SendDone done) override;
    void sendBinary(const QByteArray& bytes, SendDone done) override;
    void close(int code) override;
    int peerCloseCode() const override { return m_peerCloseCode; }

    /// Bytes that a client frame sequence carrying `payloadSize` bytes takes on the wire.
    static qint64 wireSize(qint64 payloadSize, quint64 frameSize);

private:
    struct Pending {
        bool binary = false;
        QString text;
        QByteArray bytes;
        SendDone done;
    };
    struct InFlight {
        qint64 endsAt = 0; ///< the written-byte count at which this message is out
        SendDone done;
    };

    void onConnected();
    void onBytesWritten(qint64 bytes);
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void write(Pending message);
    void end(bool failed, const QString& error);
    /// Fails every send that has not completed.
    void failPending(const QString& error);
    void failLater(SendDone done, const QString& error);

    QWebSocket m_socket;
    QTimer m_handshakeTimer;
    bool m_connected = false;
    bool m_ended = false;
    bool m_errorSeen = false;
    bool m_endPending = false;
    QString m_error;
    int m_peerCloseCode = 0;
    qint64 m_written = 0;
    qint64 m_queuedBytes = 0;
    std::deque<Pending> m_waiting;
    std::deque<InFlight> m_inFlight;
};

/// Makes Qt WebSockets sockets.
class QtWebSocketConnector final : public WebSocketConnector {
public:
    std::shared_ptr<WebSocketConnection> create() override;
};

} // namespace quillmark

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillmark {

/// One client WebSocket, as the gateway client needs it. Main thread only; callbacks are invoked
/// on the main thread. Once the socket has reported its end (`onPeerClose` or `onFailure`), or
/// once `close` was called, it reports nothing more, and every later send fails.
class WebSocketConnection {
public:
    /// Completion of one send: nothing once the message was handed to the connection, or why
    /// it could not be.
    using SendDone = std::function<void(std::optional<QString> error)>;

    virtual ~WebSocketConnection() = default;

    std::function<void(const QByteArray& utf8)> onText;
    std::function<void(const QByteArray& bytes)> onBinary;
    /// The peer closed the socket with a close code and a reason (empty when none).
    std::function<void(int code, const QByteArray& reason)> onPeerClose;
    /// The handshake was refused, or the connection broke or could not be made.
    std::function<void(const QString& error)> onFailure;

    /// Starts the opening handshake with the header "Authorization: <authorization>".
    virtual void open(const QUrl& url, const QByteArray& authorization) = 0;
    /// Sends one message. Sends issued before the handshake completes wait for it; `done` runs
    /// later, never inside the call.
    virtual void sendText(const QString& text, SendDone done) = 0;
    virtual void sendBinary(const QByteArray& bytes, SendDone done) = 0;
    /// Closes the socket with `code` and no reason.
    virtual void close(int code) = 0;
    /// The close code the peer sent, or 0 when it sent none. It is kept however the end is
    /// reported: a close frame followed by a reset may come as `onFailure`.
    virtual int peerCloseCode() const = 0;
};

/// Makes the sockets of the gateway client.
class WebSocketConnector {
public:
    virtual ~WebSocketConnector() = default;
    virtual std::shared_ptr<WebSocketConnection> create() = 0;
};

} // namespace quillmark

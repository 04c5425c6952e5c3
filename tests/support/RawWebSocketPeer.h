#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace quillmark::testing {

/// A WebSocket server on 127.0.0.1 written on a bare TCP socket, so that a test controls every
/// byte and every way the connection ends: a close frame, a close followed by a TCP reset
/// (SO_LINGER 0), a reset alone. It takes one client at a time.
class RawWebSocketPeer final : public QObject {
    Q_OBJECT
public:
    RawWebSocketPeer();

    QUrl url() const;
    /// Whether a client finished the opening handshake.
    bool isOpen() const { return m_open; }
    /// The Authorization header of the last handshake.
    QByteArray authorization() const { return m_authorization; }
    /// Whether the client's close frame has arrived.
    bool receivedClose() const { return m_receivedClose; }
    /// TCP connections accepted so far.
    int connections() const { return m_connections; }

    void sendText(const QByteArray& utf8);
    /// Sends a close frame with `code` and `reason`. With `thenReset`, the connection is reset
    /// right after the frame has left; otherwise the server waits for the client's close frame
    /// and then ends the TCP connection normally.
    void sendClose(int code, const QByteArray& reason, bool thenReset);
    /// Resets the connection (TCP RST) without a close frame.
    void reset();

private:
    void onConnection();
    void onReadyRead();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QByteArray m_authorization;
    bool m_open = false;
    bool m_receivedClose = false;
    bool m_closeOnReply = false;
    int m_connections = 0;
};

} // namespace quillmark::testing

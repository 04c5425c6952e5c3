/*
 * A WebSocket server built on a bare loopback TCP socket: each new connection replaces the
 * previous one, aborting it and resetting all per-connection state. `onReadyRead` first completes
 * the HTTP upgrade, noting the key and the Authorization header, then parses client frames only
 * far enough to skip them and spot a close frame. Outgoing frames are built by `frame`, and
 * `sendClose` either resets the connection at once or sets `m_closeOnReply` so the client's close
 * frame makes `onReadyRead` end the connection normally.
 */
#include "support/RawWebSocketPeer.h"

#include <QCryptographicHash>

#include <sys/socket.h>

namespace quillmark::testing {

namespace {

// A server frame: final, unmasked, with the payload length in the shortest form.
QByteArray frame(quint8 opcode, const QByteArray& payload)
{
    QByteArray bytes;
    // The first byte is the final bit 0x80 with the opcode: text (0x1) gives 0x81; no mask bit is
    // ever set in the length byte.
    bytes.append(char(0x80 | opcode));
    const qsizetype size = payload.size();
    // Up to 125 bytes the length fits in one byte; longer payloads up to 65535 use marker 126 and
    // a 16-bit big-endian length, e.g. 300 gives 126, 0x01, 0x2C.
    if (size <= 125) {
        bytes.append(char(size));
    } else {
        Q_ASSERT(size <= 0xFFFF);
        bytes.append(char(126));
        bytes.append(char(size >> 8));
        bytes.append(char(size & 0xFF));
    }
    return bytes + payload;
}

} // namespace

RawWebSocketPeer::RawWebSocketPeer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &RawWebSocketPeer::onConnection);
    // Port 0 lets the system choose a free port, which `url` reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl RawWebSocketPeer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/stream").arg(m_server.serverPort()));
}

void RawWebSocketPeer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Only one client is kept: an older socket is aborted.
        if (m_socket)
            m_socket->abort();
        m_socket = socket;
        ++m_connections;
        // State is cleared so the new client's handshake is parsed afresh.
        m_buffer.clear();
        m_open = false;
        m_receivedClose = false;
        m_closeOnReply = false;
        // Small frames leave at once, never held back behind an unacknowledged one.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &RawWebSocketPeer::onReadyRead);
        // When the socket is deleted, the QPointer becomes null and the other methods return
        // early.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RawWebSocketPeer::onReadyRead()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    if (!m_open) {
        // A partial handshake stays buffered until the blank line ending the headers arrives.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        QByteArray key;
        for (const QByteArray& line : m_buffer.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // Header names are compared in lower case, so any spelling matches; `trimmed` also
            // strips the '\r' left by splitting on '\n'.
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "sec-websocket-key")
                key = line.mid(colon + 1).trimmed();
            else if (name == "authorization")
                m_authorization = line.mid(colon + 1).trimmed();
        }
        // Only the headers and their 4-byte terminator go; a frame sent right behind the handshake
        // stays for the loop below.
        m_buffer.remove(0, end + 4);
        // The accept value is the base64 SHA-1 of the client's key followed by the handshake's
        // fixed suffix string, which the client checks.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                        accept + "\r\n\r\n");
        m_socket->flush();
        m_open = true;
    }
    // Client frames are masked; only the opcode matters here: 0x8 is the close.
    while (m_buffer.size() >= 2) {
        const quint8 opcode = quint8(m_buffer[0]) & 0x0F;
        // The low 7 bits give the length; the mask bit is ignored.
        qint64 length = quint8(m_buffer[1]) & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (m_buffer.size() < 4)
                return;
            // Marker 126 is followed by a 16-bit big-endian length, marker 127 by a 64-bit one.
            length = (quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]);
            header = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(m_buffer[2 + i]);
            header = 10;
        }
        // Header, 4-byte masking key and payload: a masked 5-byte text frame spans 2 + 4 + 5 = 11
        // bytes.
        const qsizetype total = header + 4 + length;
        if (m_buffer.size() < total)
            return;
        // The payload is dropped unread; only the close is recorded.
        m_buffer.remove(0, total);
        if (opcode == 0x8) {
            m_receivedClose = true;
            if (m_closeOnReply)
                m_socket->disconnectFromHost();
        }
    }
}

void RawWebSocketPeer::sendText(const QByteArray& utf8)
{
    if (!m_socket)
        return;
    m_socket->write(frame(0x1, utf8));
    m_socket->flush();
}

void RawWebSocketPeer::sendClose(int code, const QByteArray& reason, bool thenReset)
{
    if (!m_socket)
        return;
    QByteArray payload;
    // The status code goes first as two big-endian bytes: 1000 gives 0x03, 0xE8.
    payload.append(char((code >> 8) & 0xFF));
    payload.append(char(code & 0xFF));
    payload.append(reason);
    m_socket->write(frame(0x8, payload));
    m_socket->flush(); // into the kernel: on the loopback it has left once this returns
    if (thenReset)
        reset();
    else
        m_closeOnReply = true;
}

void RawWebSocketPeer::reset()
{
    if (!m_socket)
        return;
    m_socket->flush();
    // With a zero linger time, closing the descriptor sends a reset instead of a FIN.
    const linger immediate{1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate,
                 sizeof immediate);
    // Aborting closes the descriptor, which with the linger set above sends the reset.
    m_socket->abort();
}

} // namespace quillmark::testing

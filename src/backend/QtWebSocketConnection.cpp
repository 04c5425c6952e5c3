/*
 * Adapts a QWebSocket to the `WebSocketConnection` callbacks. Messages written before the
 * handshake completes wait in `m_waiting` and are written on `connected`; each written message
 * records the running wire-byte total at which it ends, and `bytesWritten` completes them in
 * order. The end of the connection goes through `end`, which `m_ended` lets run once: it fails
 * every pending send before calling `onFailure` or `onPeerClose`. Error and disconnection are
 * settled on a queued call, so both signals are seen. `close` marks the connection ended first, so
 * nothing is reported after it, and failed send completions are always posted.
 */
#include "backend/QtWebSocketConnection.h"

#include <QNetworkRequest>

namespace quillmark {

namespace {

QString notConnected()
{
    return QStringLiteral("the connection to the gateway is closed");
}

} // namespace

QtWebSocketConnection::QtWebSocketConnection()
{
    // Single-shot: if `connected` never comes, the socket is aborted and a failure reported.
    m_handshakeTimer.setSingleShot(true);
    QObject::connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        // `end` then runs before anything the abort triggers, which finds `m_ended` set.
        m_socket.abort();
        end(true, QStringLiteral("the gateway did not answer within %1 seconds")
                      .arg(handshakeTimeout.count()));
    });
    QObject::connect(&m_socket, &QWebSocket::connected, this, &QtWebSocketConnection::onConnected);
    QObject::connect(&m_socket, &QWebSocket::bytesWritten, this,
                     &QtWebSocketConnection::onBytesWritten);
    QObject::connect(&m_socket, &QWebSocket::disconnected, this,
                     &QtWebSocketConnection::onDisconnected);
    QObject::connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &QtWebSocketConnection::onError);
    // Qt announces the close it is about to make; unless this side asked for it (`close` marks
    // the socket ended first), it answers the peer's close frame, whose code is kept here for
    // every way the end is reported: a reset right after the close shows up as a failure.
    QObject::connect(&m_socket, &QWebSocket::aboutToClose, this, [this] {
        if (!m_ended)
            m_peerCloseCode = int(m_socket.closeCode());
    });
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, this,
                     [this](const QString& text) {
                         if (!m_ended && onText)
                             onText(text.toUtf8());
                     });
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
                     [this](const QByteArray& bytes) {
                         if (!m_ended && onBinary)
                             onBinary(bytes);
                     });
}

QtWebSocketConnection::~QtWebSocketConnection()
{
    // Signals are cut before the abort so it reports nothing back into a half-destroyed object.
    m_ended = true;
    m_socket.disconnect(this);
    m_socket.abort();
}

void QtWebSocketConnection::open(const QUrl& url, const QByteArray& authorization)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization);
    // Started before `open` so the whole handshake is timed.
    m_handshakeTimer.start(handshakeTimeout);
    m_socket.open(request);
}

void QtWebSocketConnection::sendText(const QString& text, SendDone done)
{
    write(Pending{false, text, {}, std::move(done)});
}

void QtWebSocketConnection::sendBinary(const QByteArray& bytes, SendDone done)
{
    write(Pending{true, {}, bytes, std::move(done)});
}

void QtWebSocketConnection::write(Pending message)
{
    if (m_ended) {
        // A write after the end fails on a posted call, with the socket's error if one was seen.
        failLater(std::move(message.done), m_error.isEmpty() ? notConnected() : m_error);
        return;
    }
    // Before the handshake completes, messages wait in order.
    if (!m_connected) {
        m_waiting.push_back(std::move(message));
        return;
    }
    // Read per message, since Qt splits each message into frames of this size.
    const quint64 frameSize = m_socket.outgoingFrameSize();
    if (message.binary) {
        // `m_queuedBytes` is cumulative, so the entry is complete once `m_written` reaches the
        // total that includes this message.
        m_queuedBytes += wireSize(message.bytes.size(), frameSize);
        m_inFlight.push_back({m_queuedBytes, std::move(message.done)});
        m_socket.sendBinaryMessage(message.bytes);
    } else {
        m_queuedBytes += wireSize(message.text.toUtf8().size(), frameSize);
        m_inFlight.push_back({m_queuedBytes, std::move(message.done)});
        m_socket.sendTextMessage(message.text);
    }
}

// For a frame size of 65536: 100 bytes take 2+0+4+100 = 106; 1000 take 1008; 70000 take one full
// frame of 65550 plus a 4464-byte frame of 4472, 70022 in all.
qint64 QtWebSocketConnection::wireSize(qint64 payloadSize, quint64 frameSize)
{
    // Each frame: two header bytes, the extended length, and the 4-byte mask of a client frame.
    const auto frameBytes = [](qint64 payload) {
        const qint64 extended = payload <= 125 ? 0 : payload <= 0xFFFF ? 2 : 8;
        return 2 + extended + 4 + payload;
    };
    // Raised to at least 1 so a zero frame size cannot divide by zero.
    const qint64 size = qint64(std::max<quint64>(frameSize, 1));
    if (payloadSize <= size)
        return frameBytes(payloadSize);
    const qint64 fullFrames = payloadSize / size;
    const qint64 rest = payloadSize % size;
    return fullFrames * frameBytes(size) + (rest > 0 ? frameBytes(rest) : 0);
}

void QtWebSocketConnection::close(int code)
{
    if (m_ended)
        return;
    // Set first, so `aboutToClose` keeps no peer code and no later signal calls back.
    m_ended = true;
    m_handshakeTimer.stop();
    failPending(notConnected());
    // Only a connected socket gets a close frame; a socket still in its handshake is aborted.
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.close(QWebSocketProtocol::CloseCode(code));
    else
        m_socket.abort();
}

void QtWebSocketConnection::onConnected()
{
    m_handshakeTimer.stop();
    m_connected = true;
    // Qt counted the handshake's bytes as written, so both counts restart at the first message.
    m_written = 0; // the handshake's bytes were counted too
    m_queuedBytes = 0;
    // Cleared after the move to leave it surely empty; `m_connected` is already set, so each
    // `write` goes straight to the socket.
    std::deque<Pending> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (Pending& message : waiting)
        write(std::move(message));
}

void QtWebSocketConnection::onBytesWritten(qint64 bytes)
{
    if (!m_connected)
        return;
    m_written += bytes;
    // Completions fire in write order and run at once here, unlike failures, which are posted.
    while (!m_inFlight.empty() && m_inFlight.front().endsAt <= m_written) {
        SendDone done = std::move(m_inFlight.front().done);
        m_inFlight.pop_front();
        if (done)
            done(std::nullopt);
    }
}

void QtWebSocketConnection::onError(QAbstractSocket::SocketError)
{
    // Only the first error is kept; its text is what every later failure reports.
    if (m_errorSeen)
        return;
    m_errorSeen = true;
    m_error = m_socket.errorString();
    // A failed handshake or a broken connection may not be followed by `disconnected`.
    if (m_socket.state() == QAbstractSocket::UnconnectedState && !m_endPending) {
        m_endPending = true;
        QMetaObject::invokeMethod(
            this, [this] { end(true, m_error); }, Qt::QueuedConnection);
    }
}

void QtWebSocketConnection::onDisconnected()
{
    // Qt may report the error that explains a disconnection just after it; decide once both
    // have had their say.
    if (m_endPending)
        return;
    m_endPending = true;
    // Queued so that an error arriving just after sets `m_errorSeen`, and the end is then a
    // failure.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_errorSeen) {
                end(true, m_error);
            } else {
                // Read when the queued call runs, for a close that `aboutToClose` did not record.
                m_peerCloseCode = int(m_socket.closeCode());
                end(false, {});
            }
        },
        Qt::QueuedConnection);
}

void QtWebSocketConnection::end(bool failed, const QString& error)
{
    if (m_ended)
        return;
    m_ended = true;
    m_handshakeTimer.stop();
    // Pending sends get the error on a failure, or the generic closed text on a clean close.
    failPending(failed ? error : notConnected());
    if (failed) {
        if (onFailure)
            onFailure(error);
    } else if (onPeerClose) {
        onPeerClose(m_peerCloseCode, m_socket.closeReason().toUtf8());
    }
}

void QtWebSocketConnection::failPending(const QString& error)
{
    for (Pending& waiting : m_waiting)
        failLater(std::move(waiting.done), error);
    for (InFlight& sending : m_inFlight)
        failLater(std::move(sending.done), error);
    m_waiting.clear();
    m_inFlight.clear();
}

void QtWebSocketConnection::failLater(SendDone done, const QString& error)
{
    if (!done)
        return;
    // Posted so a completion never runs inside `write`, `close` or `end`.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), error] { done(error); }, Qt::QueuedConnection);
}

std::shared_ptr<WebSocketConnection> QtWebSocketConnector::create()
{
    // Deleted later, not at once: the last reference may go inside one of its own signals.
    return std::shared_ptr<QtWebSocketConnection>(new QtWebSocketConnection,
                                                  [](QtWebSocketConnection* connection) {
                                                      // The last reference closes with the going-away code
                                                      // 1001 before deletion.
                                                      connection->close(1001);
                                                      connection->deleteLater();
                                                  });
}

} // namespace quillmark

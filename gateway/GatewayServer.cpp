/*
 * Runs the gateway's listener. Raw TCP connections come in on m_tcpServer and are passed to
 * m_webSocketServer for the handshake, each TCP socket being kept in m_handshaking until its
 * WebSocket is ready. Each finished handshake is checked for its path and bearer token and then
 * given a live or a scripted session, parented to the server and deleted once it finishes. url()
 * names a usable address only after start succeeded.
 */
#include "GatewayServer.h"

#include "GatewaySession.h"
#include "live/LiveEngine.h"
#include "live/LiveSession.h"

#include <QTcpSocket>
#include <QWebSocket>

namespace quillmark::gateway {

GatewayServer::GatewayServer(GatewayOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_webSocketServer(QStringLiteral("quillmark-gateway"), QWebSocketServer::NonSecureMode)
{
    connect(&m_tcpServer, &QTcpServer::newConnection, this, &GatewayServer::onTcpConnection);
    connect(&m_webSocketServer, &QWebSocketServer::newConnection, this,
            &GatewayServer::onWebSocket);
}

// The base QObject would delete the sessions only after m_engine and m_recorder are destroyed;
// deleting them here first keeps both alive while the sessions end.
GatewayServer::~GatewayServer()
{
    // The sessions hand their workers back to the engine thread before it stops.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
}

bool GatewayServer::start(QString& error)
{
    // The recorder and the engine are set up before listening, so no client connects before they
    // exist.
    if (!m_options.recordPath.isEmpty() && !m_recorder.open(m_options.recordPath, error))
        return false;
    if (m_options.live) {
        m_engine = std::make_unique<live::LiveEngine>(m_options.modelFolder);
        if (!m_engine->start(error))
            return false;
    }
    if (!m_tcpServer.listen(m_options.host, m_options.port)) {
        error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(m_options.host.toString())
                    .arg(m_options.port)
                    .arg(m_tcpServer.errorString());
        return false;
    }
    return true;
}

QUrl GatewayServer::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    // Read back from the listener, so a requested port of 0 shows the port actually chosen.
    url.setHost(m_tcpServer.serverAddress().toString());
    url.setPort(m_tcpServer.serverPort());
    url.setPath(m_options.path);
    return url;
}

void GatewayServer::onTcpConnection()
{
    // The gateway keeps hold of each TCP socket so that it can stop reading it on request.
    while (QTcpSocket* tcp = m_tcpServer.nextPendingConnection()) {
        // Sockets already destroyed leave null pointers; dropping them keeps the list from
        // growing.
        m_handshaking.removeAll(nullptr);
        m_handshaking.append(tcp);
        m_webSocketServer.handleConnection(tcp);
    }
}

void GatewayServer::onWebSocket()
{
    while (QWebSocket* socket = m_webSocketServer.nextPendingConnection()) {
        QTcpSocket* tcp = nullptr;
        // The WebSocket is matched to its TCP socket by peer address and port; without a match tcp
        // stays null and a scripted session's stopReading does nothing.
        for (const QPointer<QTcpSocket>& candidate : std::as_const(m_handshaking)) {
            if (candidate && candidate->peerPort() == socket->peerPort() &&
                candidate->peerAddress() == socket->peerAddress())
                tcp = candidate;
        }
        m_handshaking.removeAll(tcp);

        // The path must match exactly; otherwise the socket is closed with 1008 and deletes itself
        // once disconnected.
        if (socket->requestUrl().path() != m_options.path) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("unknown path"));
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        if (!authorized(socket->request().rawHeader("Authorization"))) {
            socket->close(QWebSocketProtocol::CloseCode(unauthorizedCloseCode),
                          QStringLiteral("unauthorized"));
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        // Connection ids start at 1 and are shared by live and scripted sessions.
        if (m_engine) {
            auto* session =
                new live::LiveSession(socket, m_nextConnectionId++, *m_engine, m_recorder, this);
            connect(session, &live::LiveSession::finished, session, &QObject::deleteLater);
            session->start();
            continue;
        }
        auto* session = new GatewaySession(socket, tcp, m_nextConnectionId++, m_options.scenario,
                                           m_recorder, this);
        connect(session, &GatewaySession::finished, session, &QObject::deleteLater);
        session->start();
    }
}

bool GatewayServer::authorized(const QByteArray& header) const
{
    // The scheme is matched case-sensitively with one space: "Bearer abc" gives the token abc.
    static const QByteArray scheme = "Bearer ";
    if (!header.startsWith(scheme))
        return false;
    const QByteArray token = header.mid(scheme.size());
    if (m_options.dev)
        return !token.isEmpty();
    // Compare in constant time: the time taken says nothing about how much of the token matched.
    if (token.size() != m_options.token.size())
        return false;
    // OR-ing the XOR of every byte pair leaves 0 only when all bytes match, and every byte is
    // visited whatever the first mismatch.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(token[i] ^ m_options.token[i]);
    return difference == 0;
}

} // namespace quillmark::gateway

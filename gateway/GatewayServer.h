#pragma once

#include "GatewayOptions.h"
#include "Recorder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QWebSocketServer>

#include <memory>

namespace quillmark::gateway {

namespace live {
class LiveEngine;
}

/// Accepts clients on the WebSocket path, checks their bearer token (a refused token is closed
/// with 4001), and gives each accepted client a session.
class GatewayServer final : public QObject {
    Q_OBJECT
public:
    static constexpr int unauthorizedCloseCode = 4001;

    explicit GatewayServer(GatewayOptions options, QObject* parent = nullptr);
    ~GatewayServer() override;

    /// Starts listening; on failure `error` says why.
    bool start(QString& error);
    /// The address clients connect to.
    QUrl url() const;

private:
    void onTcpConnection();
    void onWebSocket();
    bool authorized(const QByteArray& header) const;

    GatewayOptions m_options;
    QTcpServer m_tcpServer;
    QWebSocketServer m_webSocketServer;
    Recorder m_recorder;
    std::unique_ptr<live::LiveEngine> m_engine; ///< with --live
    QList<QPointer<QTcpSocket>> m_handshaking;
    int m_nextConnectionId = 1;
};

} // namespace quillmark::gateway

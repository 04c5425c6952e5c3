#pragma once

#include "backend/WebSocketPort.h"
#include "core/BackendConnecting.h"
#include "core/Scheduler.h"

#include <QObject>
#include <QUrl>

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace quillmark {

/// The application's one connection to the gateway: opens the socket with a fresh bearer token,
/// decodes what arrives, sends strictly in order, pings every minute, reports its state and
/// reconnects with back-off. A close with code 4001 means the token was refused: it reports
/// `unauthorized` and stops.
///
/// Main thread only; every callback is invoked there. All time goes through the scheduler.
class BackendClient final : public QObject, public BackendConnecting {
    Q_OBJECT
public:
    static constexpr std::array backoffDelays{1, 2, 4, 8, 30}; ///< seconds, by attempt
    static constexpr std::chrono::seconds keepaliveInterval{60};
    /// How long an attempt waits for its bearer token; longer than the identity service's own
    /// request time-out, so that its more precise failure usually comes first.
    static constexpr std::chrono::seconds tokenTimeout{40};
    static constexpr int unauthorizedCloseCode = 4001;
    static constexpr int goingAwayCloseCode = 1001;
    static constexpr int abnormalCloseCode = 1006;

    BackendClient(Scheduler& scheduler, std::shared_ptr<WebSocketConnector> connector,
                  QObject* parent = nullptr);
    ~BackendClient() override;

    /// The gateway on this computer: ws://127.0.0.1:8080/v1/stream.
    static QUrl developmentEndpoint();
    QUrl endpoint() const { return m_endpoint; }
    void setEndpoint(const QUrl& endpoint) { m_endpoint = endpoint; }

    /// Why a token must not be sent to `endpoint`, if it must not: only wss:// goes to another
    /// machine; ws:// is for this computer.
    static std::optional<QString> endpointProblem(const QUrl& endpoint);

    void connect(TokenProvider tokenProvider) override;
    void disconnect() override;
    void send(const ClientMessage& message) override;
    void sendAudio(const QByteArray& frame) override;

    /// Whether a message sent now is queued on a socket (it may still be opening). While a
    /// token is fetched or a retry waits there is none, and messages are dropped.
    bool hasSocket() const { return m_socket != nullptr; }
    /// Calls `done` once nothing is left to send on the current socket: with nothing when every
    /// message queued on it has been handed to the network, or with the reason when the socket
    /// ended first (what was still queued is lost). Without a socket there is nothing to wait
    /// for. `done` runs later, never inside the call, and not after the client is destroyed.
    void whenAllSent(std::function<void(std::optional<QString> error)> done);

private:
    struct Outgoing {
        bool binary = false;
        QString text;
        QByteArray bytes;
    };
    /// The current socket and its send chain.
    struct Socket {
        quint64 id = 0;
        std::shared_ptr<WebSocketConnection> connection;
        std::deque<Outgoing> queue;
        bool sending = false;
        bool hasConnected = false;
        std::vector<std::function<void(std::optional<QString>)>> allSent; ///< see whenAllSent
    };

    void openConnection();
    void openSocket(const QString& token);
    void process(quint64 socketId, const QByteArray& payload, bool binary);
    void connectionDropped(quint64 socketId, const QString& error);
    void socketDidClose(quint64 socketId, int code, const QByteArray& reason);
    void finishSocket(const QString& why);
    void teardownSocket(int closeCode);
    /// The token fetch is over without a socket: what waited for one is dropped.
    void dropWhatAwaitsASocket();
    /// Answers those waiting for the socket's queue to empty: `error` is why it never will.
    void answerAllSent(Socket& socket, const std::optional<QString>& error);
    void scheduleReconnect();
    void enqueue(Outgoing message);
    void sendNext();
    void report(const BackendConnectionState& state);
    bool isCurrent(quint64 socketId) const { return m_socket && m_socket->id == socketId; }

    Scheduler& m_scheduler;
    std::shared_ptr<WebSocketConnector> m_connector;
    QUrl m_endpoint = developmentEndpoint();
    TokenProvider m_tokenProvider;
    bool m_shouldReconnect = false;
    int m_reconnectAttempt = 0;
    quint64 m_connectGeneration = 0; ///< a token fetch whose generation is older was cancelled
    quint64 m_nextSocketId = 1;
    std::unique_ptr<Socket> m_socket;
    /// While the current attempt fetches its token: what was handed over meanwhile (a turn's
    /// hello and first audio), sent first on the socket the attempt opens, dropped if it opens
    /// none. Only `queue` and `allSent` are used.
    Socket m_beforeSocket;
    bool m_fetchingToken = false;
    Timer m_tokenTimer;
    Timer m_pingTimer;
    Timer m_reconnectTimer;
};

} // namespace quillmark

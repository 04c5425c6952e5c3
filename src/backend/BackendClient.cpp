/*
 * Drives the gateway connection as a chain. `connect` stores the token provider and
 * `openConnection` checks the endpoint, then fetches a token under a time-out. `openSocket` builds
 * a connection whose callbacks carry the socket's id, and `process`, `connectionDropped` and
 * `socketDidClose` act only while that id is current. `m_connectGeneration` is bumped by every
 * teardown, so token answers and time-outs of a superseded attempt ignore themselves. Outgoing
 * messages leave one at a time through `sendNext`, each send started from the previous one's
 * completion, and `whenAllSent` waiters are answered when the queue drains or the socket ends.
 * Failures schedule a back-off retry, except a close with the unauthorized code.
 */
#include "backend/BackendClient.h"

#include <QHostAddress>
#include <QPointer>

namespace quillmark {

BackendClient::BackendClient(Scheduler& scheduler, std::shared_ptr<WebSocketConnector> connector,
                             QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_connector(std::move(connector))
{
}

BackendClient::~BackendClient()
{
    // Bumping the generation makes a token answer or time-out of the current attempt that still
    // arrives drop its result.
    ++m_connectGeneration;
    if (m_socket)
        m_socket->connection->close(goingAwayCloseCode);
}

QUrl BackendClient::developmentEndpoint()
{
    return QUrl(QStringLiteral("ws://127.0.0.1:8080/v1/stream"));
}

std::optional<QString> BackendClient::endpointProblem(const QUrl& endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty() ||
        (endpoint.scheme() != u"wss" && endpoint.scheme() != u"ws"))
        return QStringLiteral("the gateway address \"%1\" is not a ws:// or wss:// address")
            .arg(endpoint.toDisplayString());
    if (endpoint.scheme() == u"ws") {
        const QString host = endpoint.host();
        const QHostAddress address(host);
        const bool local = host.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
                           (!address.isNull() && address.isLoopback());
        if (!local)
            return QStringLiteral("refusing to send credentials unencrypted to %1: the gateway "
                                  "address must use wss://")
                .arg(host);
    }
    return std::nullopt;
}

void BackendClient::connect(TokenProvider tokenProvider)
{
    // The retry counter is reset so back-off starts again at its first delay, and a pending retry
    // is cancelled so it cannot open a second attempt.
    m_tokenProvider = std::move(tokenProvider);
    m_shouldReconnect = true;
    m_reconnectAttempt = 0;
    m_reconnectTimer.cancel();
    openConnection();
}

void BackendClient::disconnect()
{
    // Cleared before the teardown so nothing during it schedules a retry; the report comes last.
    m_shouldReconnect = false;
    m_tokenProvider = nullptr;
    m_reconnectAttempt = 0;
    m_reconnectTimer.cancel();
    teardownSocket(goingAwayCloseCode); // also cancels the token fetch
    report(BackendConnectionState::disconnected());
}

void BackendClient::openConnection()
{
    // After `disconnect` there is no provider, so a retry timer that still fires does nothing.
    if (!m_tokenProvider)
        return;
    // Bumps the generation, which cancels the previous attempt's token fetch, and closes any old
    // socket with the going-away code.
    teardownSocket(goingAwayCloseCode);
    // No retry is scheduled here, since the same address would fail the same way.
    if (const std::optional<QString> problem = endpointProblem(m_endpoint)) {
        // Retrying cannot help; the address has to change.
        report(BackendConnectionState::failed(*problem));
        return;
    }
    // Both the time-out below and the token answer compare against this snapshot.
    const quint64 generation = m_connectGeneration;
    // Set before the report so that what its receiver sends meanwhile is kept in `m_beforeSocket`
    // for the coming socket.
    m_fetchingToken = true;
    report(BackendConnectionState::connecting());
    // The receiver may have disconnected or started another attempt from inside the report;
    // then this attempt is over.
    if (!m_tokenProvider || m_connectGeneration != generation)
        return;

    m_tokenTimer = m_scheduler.after(tokenTimeout, [this, generation] {
        if (m_connectGeneration != generation)
            return;
        // After this bump, a token that arrives late for this attempt fails the generation check
        // in the provider's callback.
        ++m_connectGeneration; // a token that comes after all is dropped
        dropWhatAwaitsASocket();
        scheduleReconnect();
        report(BackendConnectionState::failed(
            QStringLiteral("no sign-in token came within %1 seconds").arg(tokenTimeout.count())));
    });
    // A QPointer, since the provider may answer after the client is gone.
    m_tokenProvider([self = QPointer<BackendClient>(this), generation](TokenResult result) {
        if (!self || self->m_connectGeneration != generation)
            return;
        self->m_tokenTimer.cancel();
        if (const QString* token = std::get_if<QString>(&result)) {
            self->openSocket(*token);
        } else {
            self->dropWhatAwaitsASocket();
            self->scheduleReconnect();
            self->report(BackendConnectionState::failed(std::get<Failure>(result).description));
        }
    });
}

void BackendClient::openSocket(const QString& token)
{
    // After this bump a second answer from the provider is ignored.
    ++m_connectGeneration; // the fetch is over
    auto socket = std::make_unique<Socket>();
    // Ids only grow from 1, so callbacks from a replaced connection never pass `isCurrent`.
    socket->id = m_nextSocketId++;
    socket->connection = m_connector->create();

    const quint64 id = socket->id;
    const QPointer<BackendClient> self(this);
    WebSocketConnection& connection = *socket->connection;
    connection.onText = [self, id](const QByteArray& utf8) {
        if (self)
            self->process(id, utf8, false);
    };
    connection.onBinary = [self, id](const QByteArray& bytes) {
        if (self)
            self->process(id, bytes, true);
    };
    connection.onPeerClose = [self, id](int code, const QByteArray& reason) {
        if (self)
            self->socketDidClose(id, code, reason);
    };
    connection.onFailure = [self, id](const QString& error) {
        if (self)
            self->connectionDropped(id, error);
    };

    // Installed before `open` and before the queue hand-over, so both see this socket as current.
    m_socket = std::move(socket);
    connection.open(m_endpoint, "Bearer " + token.toUtf8());
    // The ping timer captures `this`; `finishSocket` and `teardownSocket` cancel it.
    m_pingTimer = m_scheduler.every(keepaliveInterval, [this] { send(ClientMessage::ping()); });
    // What was handed over while the token was fetched goes first; the connection keeps it
    // until it is open.
    m_fetchingToken = false;
    // The new socket's queue is empty here, so what waited during the token fetch is sent before
    // anything sent later; its waiters move with it.
    m_socket->queue = std::exchange(m_beforeSocket.queue, {});
    m_socket->allSent = std::exchange(m_beforeSocket.allSent, {});
    sendNext();
}

void BackendClient::process(quint64 socketId, const QByteArray& payload, bool binary)
{
    if (!isCurrent(socketId))
        return;
    // The first message received is what counts as connected: the back-off restarts from its first
    // delay and `connected` is reported then, not when the socket opens.
    if (!m_socket->hasConnected) {
        m_socket->hasConnected = true;
        m_reconnectAttempt = 0;
        report(BackendConnectionState::connected());
        if (!isCurrent(socketId))
            return; // the report's receiver replaced or closed the socket
    }
    if (binary) {
        if (onAudio)
            onAudio(payload);
    } else if (onEvent) {
        onEvent(ServerMessage::decode(payload));
    }
}

void BackendClient::connectionDropped(quint64 socketId, const QString& error)
{
    if (!isCurrent(socketId))
        return;
    // Read before `finishSocket` destroys the socket; the connection keeps the code from the close
    // frame, so a reset after a 4001 close still counts as unauthorized.
    const int peerCode = m_socket->connection->peerCloseCode();
    finishSocket(error);
    // A refused token is not retried; `m_shouldReconnect` stays false until the next `connect`.
    if (peerCode == unauthorizedCloseCode) {
        m_shouldReconnect = false;
        report(BackendConnectionState::unauthorized());
        return;
    }
    scheduleReconnect();
    report(BackendConnectionState::failed(error));
}

void BackendClient::socketDidClose(quint64 socketId, int code, const QByteArray& reason)
{
    if (!isCurrent(socketId))
        return;
    QString text;
    // The peer's reason is used only when it is non-empty valid UTF-8; otherwise code 1000 gives
    // "connection closed (1000)".
    if (!reason.isEmpty() && reason.isValidUtf8())
        text = QString::fromUtf8(reason);
    else
        text = QStringLiteral("connection closed (%1)").arg(code);
    finishSocket(text);
    if (code == unauthorizedCloseCode) {
        m_shouldReconnect = false;
        report(BackendConnectionState::unauthorized());
        return;
    }
    scheduleReconnect();
    report(BackendConnectionState::failed(text));
}

// Unlike `teardownSocket`, this leaves the generation, the token timer and `m_beforeSocket` alone.
void BackendClient::finishSocket(const QString& why)
{
    m_pingTimer.cancel();
    if (std::unique_ptr<Socket> socket = std::move(m_socket)) {
        socket->connection->close(abnormalCloseCode);
        answerAllSent(*socket, why);
    }
}

void BackendClient::teardownSocket(int closeCode)
{
    // Used both to start a new attempt and to disconnect, so it cancels everything an attempt may
    // have under way.
    ++m_connectGeneration;
    m_tokenTimer.cancel();
    dropWhatAwaitsASocket();
    m_pingTimer.cancel();
    if (std::unique_ptr<Socket> socket = std::move(m_socket)) {
        socket->connection->close(closeCode);
        answerAllSent(*socket, QStringLiteral("the connection was closed before everything "
                                              "was sent"));
    }
}

void BackendClient::dropWhatAwaitsASocket()
{
    m_fetchingToken = false;
    // The queue is cleared first; its waiters are answered with an error on a posted call.
    m_beforeSocket.queue.clear();
    answerAllSent(m_beforeSocket, QStringLiteral("no connection was opened"));
}

void BackendClient::whenAllSent(std::function<void(std::optional<QString> error)> done)
{
    // During a token fetch with messages held back, the waiter goes with them to the socket the
    // attempt opens.
    if (!m_socket && !m_beforeSocket.queue.empty()) {
        m_beforeSocket.allSent.push_back(std::move(done));
        return;
    }
    if (m_socket && (m_socket->sending || !m_socket->queue.empty())) {
        m_socket->allSent.push_back(std::move(done));
        return;
    }
    // With nothing queued or in flight it is answered at once, but posted, so `done` never runs
    // inside this call.
    m_scheduler.post([self = QPointer<BackendClient>(this), done = std::move(done)] {
        if (self)
            done(std::nullopt);
    });
}

void BackendClient::answerAllSent(Socket& socket, const std::optional<QString>& error)
{
    // Posted: the answer comes once the client's own state is complete.
    for (auto& done : std::exchange(socket.allSent, {}))
        m_scheduler.post([self = QPointer<BackendClient>(this), done = std::move(done), error] {
            if (self)
                done(error);
        });
}

void BackendClient::scheduleReconnect()
{
    if (!m_shouldReconnect)
        return;
    // The index is clamped to the last delay: attempts 0 to 3 wait 1, 2, 4 and 8 s, every later
    // one 30 s.
    const auto index =
        std::min<std::size_t>(std::size_t(m_reconnectAttempt), backoffDelays.size() - 1);
    const std::chrono::seconds delay(backoffDelays[index]);
    ++m_reconnectAttempt;
    // Re-checks the flag, since a disconnect may have cleared it before the timer fires.
    m_reconnectTimer = m_scheduler.after(delay, [this] {
        if (m_shouldReconnect)
            openConnection();
    });
}

void BackendClient::send(const ClientMessage& message)
{
    enqueue(Outgoing{false, QString::fromUtf8(message.jsonData()), {}});
}

void BackendClient::sendAudio(const QByteArray& frame)
{
    enqueue(Outgoing{true, {}, frame});
}

void BackendClient::enqueue(Outgoing message)
{
    // With no socket and no token fetch the message is dropped without notice.
    if (!m_socket) {
        // While an attempt fetches its token, the socket it opens takes it; else nothing is kept
        // for a later socket.
        if (m_fetchingToken)
            m_beforeSocket.queue.push_back(std::move(message));
        return;
    }
    m_socket->queue.push_back(std::move(message));
    if (!m_socket->sending)
        sendNext();
}

void BackendClient::sendNext()
{
    // Keeps one message in flight per socket: the next one starts only from the completion of the
    // previous one.
    if (!m_socket || m_socket->sending || m_socket->queue.empty())
        return;
    Outgoing message = std::move(m_socket->queue.front());
    m_socket->queue.pop_front();
    m_socket->sending = true;

    const quint64 id = m_socket->id;
    auto done = [self = QPointer<BackendClient>(this), id](std::optional<QString> error) {
        // A completion from a replaced or destroyed socket does nothing.
        if (!self || !self->isCurrent(id))
            return;
        self->m_socket->sending = false;
        // A failed send counts as a dropped connection: the socket ends, waiters learn why, and a
        // retry is scheduled.
        if (error) {
            self->connectionDropped(id, *error);
            return;
        }
        self->sendNext();
        // `m_socket` is checked again before use; when `sendNext` started nothing, the queue is
        // empty and the waiters are answered.
        if (self->isCurrent(id) && !self->m_socket->sending)
            self->answerAllSent(*self->m_socket, std::nullopt);
    };
    if (message.binary)
        m_socket->connection->sendBinary(message.bytes, std::move(done));
    else
        m_socket->connection->sendText(message.text, std::move(done));
}

// Every report comes last, once the client's own state is complete: its receiver may connect
// or disconnect again from inside the callback.
void BackendClient::report(const BackendConnectionState& state)
{
    if (onConnectionChange)
        onConnectionChange(state);
}

} // namespace quillmark

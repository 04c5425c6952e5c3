#pragma once

#include "core/BackendConnectionState.h"
#include "core/Failure.h"
#include "wire/ClientMessage.h"
#include "wire/ServerMessage.h"

#include <QByteArray>

#include <functional>

namespace quillmark {

/// The gateway link. Main thread only; every callback is invoked on the main thread.
class BackendConnecting {
public:
    /// Asks for a bearer token and hands the answer to the given callback, later, on the main
    /// thread. Called before every connection attempt.
    using TokenProvider = std::function<void(std::function<void(TokenResult)> done)>;

    virtual ~BackendConnecting() = default;

    std::function<void(const ServerMessage& event)> onEvent;
    std::function<void(const QByteArray& speech)> onAudio;
    std::function<void(const BackendConnectionState& state)> onConnectionChange;

    /// Opens the link and keeps it open.
    virtual void connect(TokenProvider tokenProvider) = 0;
    /// Closes the link and stops reconnecting.
    virtual void disconnect() = 0;
    /// Queues one message; messages leave in the order they were queued.
    virtual void send(const ClientMessage& message) = 0;
    /// Sends one binary audio frame.
    virtual void sendAudio(const QByteArray& frame) = 0;
};

} // namespace quillmark

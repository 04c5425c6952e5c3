#pragma once

#include <QString>

namespace quillmark {

/// The gateway link as the connection last reported it.
struct BackendConnectionState {
    enum class Kind { failed, disconnected, connecting, connected, unauthorized };

    Kind kind = Kind::disconnected;
    QString message; ///< the failure's text; empty for every other kind

    static BackendConnectionState failed(QString message)
    {
        return {Kind::failed, std::move(message)};
    }
    static BackendConnectionState disconnected() { return {Kind::disconnected, {}}; }
    static BackendConnectionState connecting() { return {Kind::connecting, {}}; }
    static BackendConnectionState connected() { return {Kind::connected, {}}; }
    static BackendConnectionState unauthorized() { return {Kind::unauthorized, {}}; }

    bool operator==(const BackendConnectionState&) const = default;
};

} // namespace quillmark

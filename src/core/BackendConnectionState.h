#pragma once

#include <QObject>
#include <QString>

namespace quillmark {

/// The gateway link as the connection last reported it. A value type that QML reads by its
/// properties `kind` and `message`.
struct BackendConnectionState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString message MEMBER message)

public:
    enum class Kind { failed, disconnected, connecting, connected, unauthorized };
    Q_ENUM(Kind)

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

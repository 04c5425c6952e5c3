/*
 * Maps each kind of backend connection state to the header's label, the connection dot's colour
 * name and whether the dot pulses.
 */
#include "ui/ConnectionPresentation.h"

namespace quillmark::ui {

using Kind = BackendConnectionState::Kind;

QString connectionLabel(const BackendConnectionState& state)
{
    switch (state.kind) {
    case Kind::disconnected:
        return QStringLiteral("Offline");
    case Kind::connecting:
        return QStringLiteral("Connecting…");
    case Kind::connected:
        return QStringLiteral("Connected");
    case Kind::unauthorized:
        return QStringLiteral("Not authorized");
    case Kind::failed:
        return QStringLiteral("Disconnected");
    }
    // Every enumerator returns inside the switch, so this is reached only for a value outside
    // them, which shows as offline.
    return QStringLiteral("Offline");
}

QString connectionColor(const BackendConnectionState& state)
{
    switch (state.kind) {
    case Kind::disconnected:
        return QStringLiteral("idle");
    case Kind::connecting:
        return QStringLiteral("connecting");
    case Kind::connected:
        return QStringLiteral("connected");
    // A refused authorisation and a failure share the failed colour, though their labels differ.
    case Kind::unauthorized:
    case Kind::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

bool connectionPulses(const BackendConnectionState& state)
{
    return state.kind == Kind::connecting;
}

} // namespace quillmark::ui

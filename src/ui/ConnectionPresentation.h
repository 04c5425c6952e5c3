#pragma once

#include "core/BackendConnectionState.h"

#include <QString>

namespace quillmark::ui {

/// The panel header's text for the gateway link; a failure's message is not shown there.
QString connectionLabel(const BackendConnectionState& state);

/// The name of the theme colour of the connection dot: "idle", "connecting", "connected" or
/// "failed".
QString connectionColor(const BackendConnectionState& state);

/// Whether the connection dot pulses: only while connecting.
bool connectionPulses(const BackendConnectionState& state);

} // namespace quillmark::ui

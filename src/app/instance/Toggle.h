#pragma once

#include "app/instance/InstanceClient.h"

#include <chrono>

namespace quillmark::instance {

/// How long a program started for a toggle may take to come up.
inline constexpr std::chrono::seconds startLimit{30};

/// Toggles listening in the running program; when none runs, starts `program --background`
/// (with `extraArguments`) first and waits for it. Returns the error text, or nothing.
std::optional<QString> toggleListening(InstanceClient& client, const QString& program,
                                       const QStringList& extraArguments);

} // namespace quillmark::instance

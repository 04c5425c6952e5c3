#pragma once

#include "wire/ServerMessage.h"

#include <QByteArray>

namespace quillmark {

/// One compact JSON line describing a decoded gateway event: "case" first, then every payload
/// field under its name in declaration order; absent optionals are null.
QByteArray describe(const ServerMessage& message);

} // namespace quillmark

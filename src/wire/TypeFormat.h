#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillmark {

/// The typing enumeration, registered with Qt's meta-object system so that QML reads and writes
/// it by name (`Typing.markdown`).
namespace Typing {
Q_NAMESPACE

/// The shape in which the agent is asked to write text that it wants typed.
enum class TypeFormat { markdown, plaintext };
Q_ENUM_NS(TypeFormat)

} // namespace Typing

using Typing::TypeFormat;

/// Wire form: "markdown" or "plaintext".
QString rawValue(TypeFormat format);

/// The format named by its exact wire form; any other text names none.
std::optional<TypeFormat> typeFormatFromRaw(const QString& raw);

} // namespace quillmark

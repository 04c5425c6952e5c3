#pragma once

#include <QString>

#include <optional>

namespace quillmark {

/// The shape in which the agent is asked to write text that it wants typed.
enum class TypeFormat { markdown, plaintext };

/// Wire form: "markdown" or "plaintext".
QString rawValue(TypeFormat format);

/// The format named by its exact wire form; any other text names none.
std::optional<TypeFormat> typeFormatFromRaw(const QString& raw);

} // namespace quillmark

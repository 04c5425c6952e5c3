/*
 * Converts TypeFormat to and from its wire text. Parsing is exact, so "Markdown" or " markdown"
 * names no format.
 */
#include "wire/TypeFormat.h"

namespace quillmark {

QString rawValue(TypeFormat format)
{
    switch (format) {
    case TypeFormat::markdown:
        return QStringLiteral("markdown");
    case TypeFormat::plaintext:
        break;
    }
    // Returning after the switch keeps a value on every path.
    return QStringLiteral("plaintext");
}

std::optional<TypeFormat> typeFormatFromRaw(const QString& raw)
{
    if (raw == u"markdown")
        return TypeFormat::markdown;
    if (raw == u"plaintext")
        return TypeFormat::plaintext;
    return std::nullopt;
}

} // namespace quillmark

#include "desktop/SelectionFormats.h"

#include <algorithm>

namespace quillmark {

namespace {

const QString plainText = QStringLiteral("text/plain");

/// The text targets, best encoding first.
const QStringList& textTargets()
{
    static const QStringList targets{QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
                                     QStringLiteral("TEXT"), plainText};
    return targets;
}

} // namespace

bool isSelectionBookkeeping(const QString& format)
{
    static const QStringList bookkeeping{
        QStringLiteral("TARGETS"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("MULTIPLE"),
        QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("INCR"),
        QStringLiteral("DELETE"),
        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"),
        QStringLiteral("LENGTH"),
        QStringLiteral("LIST_LENGTH"),
    };
    return bookkeeping.contains(format);
}

QList<SelectionFormat> snapshotFormats(const QStringList& targets)
{
    QList<SelectionFormat> formats;
    for (const QString& target : targets) {
        if (target.isEmpty() || isSelectionBookkeeping(target) || target == u"PIXMAP" ||
            target == u"BITMAP")
            continue;
        const bool text = textTargets().contains(target);
        const QString format = text ? plainText : target;
        if (std::any_of(formats.cbegin(), formats.cend(),
                        [&](const SelectionFormat& saved) { return saved.format == format; }))
            continue;
        if (text) {
            const auto best = std::find_if(textTargets().cbegin(), textTargets().cend(),
                                           [&](const QString& t) { return targets.contains(t); });
            formats.append({format, *best});
        } else {
            formats.append({format, target});
        }
    }
    return formats;
}

QByteArray savedBytes(const QString& format, const QString& type, const QByteArray& bytes)
{
    if (format == plainText && (type == u"STRING" || type == u"TEXT"))
        return QString::fromLatin1(bytes).toUtf8();
    return bytes;
}

} // namespace quillmark

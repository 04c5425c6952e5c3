/*
 * Turns the status interface's property values into plain text lines, printed in a fixed order,
 * with text escaped so that each value stays on its own line.
 */
#include "app/instance/StatusFormat.h"

#include "app/instance/InstanceNames.h"

#include <QDBusArgument>

namespace quillmark::instance {

namespace {

QString escaped(QString text)
{
    // Backslashes are doubled first so that the backslashes added for line breaks are not doubled
    // again; a real break in a<break>b prints as a\nb, while a literal a\nb prints as a\\nb.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\r"));
    return text;
}

TranscriptRows rowsOf(const QVariant& value)
{
    // A value read from the bus can still be a raw D-Bus argument that has to be demarshalled;
    // otherwise the variant should hold the row list itself, and a variant of any other type gives
    // an empty list.
    if (value.canConvert<QDBusArgument>()) {
        TranscriptRows rows;
        value.value<QDBusArgument>() >> rows;
        return rows;
    }
    return value.value<TranscriptRows>();
}

} // namespace

QStringList statusPropertyNames()
{
    return {QStringLiteral("IsSignedIn"), QStringLiteral("UserEmail"),
            QStringLiteral("Connection"), QStringLiteral("IsListening"),
            QStringLiteral("IsSpeaking"), QStringLiteral("StatusText"),
            QStringLiteral("Transcript")};
}

QStringList formatProperty(const QString& name, const QVariant& value)
{
    if (name == u"Transcript") {
        const TranscriptRows rows = rowsOf(value);
        // The header line counts the rows: two rows print Transcript: 2, then two indented role:
        // text lines.
        QStringList lines{QStringLiteral("Transcript: %1").arg(rows.size())};
        for (const TranscriptRow& row : rows)
            lines << QStringLiteral("  %1: %2").arg(row.role, escaped(row.text));
        return lines;
    }
    // Booleans are spelled true or false here instead of going through toString.
    if (value.typeId() == QMetaType::Bool)
        return {QStringLiteral("%1: %2").arg(name, value.toBool() ? u"true" : u"false")};
    return {QStringLiteral("%1: %2").arg(name, escaped(value.toString()))};
}

QStringList formatStatus(const QVariantMap& properties)
{
    QStringList lines;
    for (const QString& name : statusPropertyNames()) {
        // Properties missing from the map are skipped, and names outside the known list are never
        // printed.
        if (properties.contains(name))
            lines << formatProperty(name, properties.value(name));
    }
    return lines;
}

} // namespace quillmark::instance

#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace quillmark::instance {

/// The running program's names on the session bus.
inline QString serviceName()
{
    return QStringLiteral("org.quillmark.Quillmark");
}
inline QString objectPath()
{
    return QStringLiteral("/org/quillmark/Quillmark");
}
inline QString applicationInterface()
{
    return QStringLiteral("org.freedesktop.Application");
}
inline QString statusInterface()
{
    return QStringLiteral("org.quillmark.Quillmark1");
}
inline QString toggleActionName()
{
    return QStringLiteral("toggle-listening");
}
inline QString quitActionName()
{
    return QStringLiteral("quit");
}

/// One visible row of the conversation as the status interface publishes it: `(ss)`.
struct TranscriptRow {
    QString role;
    QString text;
    friend bool operator==(const TranscriptRow&, const TranscriptRow&) = default;
};
using TranscriptRows = QList<TranscriptRow>;

QDBusArgument& operator<<(QDBusArgument& argument, const TranscriptRow& row);
const QDBusArgument& operator>>(const QDBusArgument& argument, TranscriptRow& row);

/// Registers the row types with Qt's meta types and D-Bus; once per process, before use.
void registerBusTypes();

} // namespace quillmark::instance

Q_DECLARE_METATYPE(quillmark::instance::TranscriptRow)
Q_DECLARE_METATYPE(quillmark::instance::TranscriptRows)

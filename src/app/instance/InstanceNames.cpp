/*
 * Sends a transcript row over D-Bus as a structure of two strings, role then text, reads it back
 * the same way, and registers the row and its list with Qt's D-Bus type system.
 */
#include "app/instance/InstanceNames.h"

#include <QDBusMetaType>

namespace quillmark::instance {

QDBusArgument& operator<<(QDBusArgument& argument, const TranscriptRow& row)
{
    argument.beginStructure();
    // The write and read order must match, or role and text would swap at the other end.
    argument << row.role << row.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TranscriptRow& row)
{
    argument.beginStructure();
    argument >> row.role >> row.text;
    argument.endStructure();
    return argument;
}

void registerBusTypes()
{
    qDBusRegisterMetaType<TranscriptRow>();
    qDBusRegisterMetaType<TranscriptRows>();
}

} // namespace quillmark::instance

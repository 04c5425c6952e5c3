#pragma once

#include <QByteArrayView>
#include <QString>

namespace quillmark::gateway {

/// 64-bit FNV-1a of `bytes`, as 16 lower-case hex digits: how recordings name binary messages.
inline QString checksum(QByteArrayView bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

} // namespace quillmark::gateway

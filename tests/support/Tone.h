#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace quillmark::testing {

/// `seconds` of a 440 Hz tone at half scale, 16-bit little-endian mono at `rate`.
inline QByteArray tone(double seconds, int rate = 24000)
{
    const qsizetype count = qsizetype(seconds * rate);
    QByteArray pcm(count * 2, '\0');
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<qint16>(
            qint16(16000 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate)),
            pcm.data() + 2 * i);
    return pcm;
}

} // namespace quillmark::testing

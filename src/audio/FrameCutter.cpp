/*
 * Measures the batch's level, then appends the samples as little-endian bytes and cuts off every
 * whole 3200-byte frame. Any remainder shorter than a frame waits for the next push.
 */
#include "audio/FrameCutter.h"

#include <QtEndian>

#include <cmath>

namespace quillmark {

FrameCutter::Result FrameCutter::push(const qint16* samples, qsizetype count)
{
    Result result;
    if (count <= 0)
        return result;

    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double s = samples[i] / 32767.0;
        sum += s * s;
    }
    const float level = float(std::sqrt(sum / double(count)));
    result.level = level <= 0 ? 0.0f : std::min(level, 1.0f);

    const qsizetype start = m_pending.size();
    m_pending.resize(start + count * 2);
    qToLittleEndian<qint16>(samples, count, m_pending.data() + start);
    qsizetype offset = 0;
    // With 1600 bytes pending and 1000 new samples, the buffer holds 3600 bytes: one frame goes
    // out and 400 bytes are kept.
    while (m_pending.size() - offset >= bytesPerFrame) {
        result.frames.append(m_pending.mid(offset, bytesPerFrame));
        offset += bytesPerFrame;
    }
    m_pending.remove(0, offset);
    return result;
}

} // namespace quillmark

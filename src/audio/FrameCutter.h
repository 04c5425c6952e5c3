#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace quillmark {

/// Cuts 16 kHz mono 16-bit samples into frames of exactly 100 ms (3200 bytes), keeping the
/// remainder for the next call, and computes each batch's level.
class FrameCutter {
public:
    static constexpr qsizetype bytesPerFrame = 3200;

    struct Result {
        QList<QByteArray> frames;
        std::optional<float> level; ///< none when no samples came
    };

    /// Level: the root mean square of sample / 32767, clamped to 0..1.
    Result push(const qint16* samples, qsizetype count);

    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    QByteArray m_pending;
};

} // namespace quillmark

#pragma once

#include <QtGlobal>

#include <deque>
#include <span>
#include <vector>

namespace quillmark {

/// The buffers of a playback stream that is fed as fast as the sound server asks and no
/// faster: the samples not yet handed over (the backlog, kept here however long it grows, so
/// that a reply sent faster than real time is not cut at the server's buffer limit), and the
/// buffers handed over whose end has not been played yet. Positions count samples from the
/// start of the stream. Not thread-safe: the owner serialises access.
class PlaybackQueue {
public:
    /// Queues `samples` after everything queued; `id` names the buffer in the reports.
    void append(std::vector<float> samples, quint64 id);
    /// The samples at the front of the backlog, at most `max` of them, in one piece; empty when
    /// the backlog is.
    std::span<const float> next(std::size_t max) const;
    /// The first `count` samples of the backlog went to the server.
    void handedOver(std::size_t count);
    /// The buffers played by `position`: every sample handed over and the end at or before it.
    /// They are forgotten; oldest first.
    std::vector<quint64> playedBy(quint64 position);
    /// Every buffer not reported yet, oldest first; the queue starts afresh at position 0.
    std::vector<quint64> dropAll();

    /// The position up to which samples have been handed over.
    quint64 handedOverPosition() const { return m_handedOver; }
    bool hasBacklog() const { return !m_backlog.empty(); }
    /// Whether no buffer waits to be reported.
    bool isEmpty() const { return m_unreported.empty(); }

private:
    struct Unreported {
        quint64 end; ///< the position just after the buffer's last sample
        quint64 id;
    };

    std::deque<std::vector<float>> m_backlog;
    std::size_t m_frontOffset = 0; ///< samples of the first backlog buffer already handed over
    std::deque<Unreported> m_unreported;
    quint64 m_queued = 0;
    quint64 m_handedOver = 0;
};

} // namespace quillmark

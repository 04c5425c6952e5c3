/*
 * Keeps two sample positions. m_queued advances on append and marks each buffer's end.
 * m_handedOver advances as next and handedOver drain the backlog. playedBy reports buffers whose
 * end lies at or before the played position.
 */
#include "audio/PlaybackQueue.h"

#include <algorithm>

namespace quillmark {

void PlaybackQueue::append(std::vector<float> samples, quint64 id)
{
    m_queued += samples.size();
    // An empty buffer still gets a report entry, with the same end as the buffer before it, so it
    // is reported together with that one. It never enters the backlog.
    m_unreported.push_back({m_queued, id});
    if (!samples.empty())
        m_backlog.push_back(std::move(samples));
}

std::span<const float> PlaybackQueue::next(std::size_t max) const
{
    if (m_backlog.empty())
        return {};
    const std::vector<float>& front = m_backlog.front();
    return std::span<const float>(front).subspan(m_frontOffset,
                                                 std::min(max, front.size() - m_frontOffset));
}

void PlaybackQueue::handedOver(std::size_t count)
{
    m_handedOver += count;
    while (count > 0 && !m_backlog.empty()) {
        const std::size_t left = m_backlog.front().size() - m_frontOffset;
        const std::size_t taken = std::min(count, left);
        count -= taken;
        m_frontOffset += taken;
        // Popping the exhausted buffer and resetting the offset ensures next never returns an
        // empty span while the backlog has samples.
        if (m_frontOffset == m_backlog.front().size()) {
            m_backlog.pop_front();
            m_frontOffset = 0;
        }
    }
}

std::vector<quint64> PlaybackQueue::playedBy(quint64 position)
{
    // Nothing still waiting here can have been played, whatever the server's clock says.
    position = std::min(position, m_handedOver);
    std::vector<quint64> played;
    while (!m_unreported.empty() && m_unreported.front().end <= position) {
        played.push_back(m_unreported.front().id);
        m_unreported.pop_front();
    }
    return played;
}

std::vector<quint64> PlaybackQueue::dropAll()
{
    std::vector<quint64> dropped;
    dropped.reserve(m_unreported.size());
    for (const Unreported& buffer : m_unreported)
        dropped.push_back(buffer.id);
    *this = PlaybackQueue();
    return dropped;
}

} // namespace quillmark

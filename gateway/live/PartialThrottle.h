#pragma once

#include <QString>

#include <optional>

namespace quillmark::gateway::live {

/// Decides which interim hypotheses go out as partial transcripts: only a changed, non-empty
/// one, and at most one every `intervalMs`.
class PartialThrottle {
public:
    static constexpr qint64 intervalMs = 300;

    /// Starts a new utterance.
    void reset()
    {
        m_lastSent.clear();
        m_lastSentAt.reset();
    }
    /// Whether `hypothesis`, heard at `nowMs` (a steady clock), is sent; if so it is taken as sent.
    bool offer(const QString& hypothesis, qint64 nowMs)
    {
        if (hypothesis.isEmpty() || hypothesis == m_lastSent)
            return false;
        if (m_lastSentAt && nowMs - *m_lastSentAt < intervalMs)
            return false;
        m_lastSent = hypothesis;
        m_lastSentAt = nowMs;
        return true;
    }

private:
    QString m_lastSent;
    std::optional<qint64> m_lastSentAt;
};

} // namespace quillmark::gateway::live

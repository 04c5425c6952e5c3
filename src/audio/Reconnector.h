#pragma once

#include "core/Scheduler.h"

#include <array>
#include <functional>

namespace quillmark {

/// Brings a lost connection back: makes attempts after growing pauses until one succeeds. Each
/// attempt ends with `attemptFailed` or `connected`; one that has not ended after
/// `attemptTimeout` is abandoned and counts as failed. While someone waits for the connection
/// (`setHurried`), no pause is longer than `hurriedPause`, so that a server that is back is
/// found soon. Main thread.
class Reconnector {
public:
    /// The pause before each attempt, by the number of failed attempts before it; the last one
    /// repeats.
    static constexpr std::array<std::chrono::milliseconds, 6> pauses{
        std::chrono::milliseconds(100),  std::chrono::milliseconds(250),
        std::chrono::milliseconds(500),  std::chrono::milliseconds(1000),
        std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};
    static constexpr std::chrono::seconds attemptTimeout{5};
    static constexpr std::chrono::milliseconds hurriedPause{250};

    /// `attempt` starts an attempt; `abandon` gives up the one under way.
    Reconnector(Scheduler& scheduler, std::function<void()> attempt, std::function<void()> abandon);

    /// The connection was lost: start trying, from the first pause.
    void lost();
    /// The attempt under way failed: try again after the next pause.
    void attemptFailed();
    /// The attempt under way succeeded: stop trying.
    void connected();

    /// Someone waits for the connection (true), or no longer does. A longer pause under way is
    /// cut short.
    void setHurried(bool hurried);

    /// Whether an attempt is under way or waits for its turn.
    bool isTrying() const { return m_trying; }

    /// Called when an attempt ended without a connection: it failed, or was abandoned.
    std::function<void()> onAttemptFailed;

private:
    void scheduleAttempt();
    void pauseFor(std::chrono::milliseconds pause);
    void runAttempt();

    Scheduler& m_scheduler;
    std::function<void()> m_attempt;
    std::function<void()> m_abandon;
    bool m_trying = false;
    bool m_attempting = false;
    bool m_hurried = false;
    std::size_t m_failures = 0;
    Scheduler::TimePoint m_nextAttempt; ///< when the pause under way ends
    Timer m_timer; ///< the pause before the next attempt, or the time-out of the one under way
};

} // namespace quillmark

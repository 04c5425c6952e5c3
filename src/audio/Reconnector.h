#pragma once

#include "core/Scheduler.h"

#include <array>
#include <functional>

namespace quillmark {

/// Brings a lost connection back: makes attempts after growing pauses until one succeeds. Each
/// attempt ends with `attemptFailed` or `connected`; one that has not ended after
/// `attemptTimeout` is abandoned and counts as failed. Main thread.
class Reconnector {
public:
    /// The pause before each attempt, by the number of failed attempts before it; the last one
    /// repeats.
    static constexpr std::array<std::chrono::milliseconds, 6> pauses{
        std::chrono::milliseconds(100),  std::chrono::milliseconds(250),
        std::chrono::milliseconds(500),  std::chrono::milliseconds(1000),
        std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};
    static constexpr std::chrono::seconds attemptTimeout{5};

    /// `attempt` starts an attempt; `abandon` gives up the one under way.
    Reconnector(Scheduler& scheduler, std::function<void()> attempt, std::function<void()> abandon);

    /// The connection was lost: start trying, from the first pause.
    void lost();
    /// The attempt under way failed: try again after the next pause.
    void attemptFailed();
    /// The attempt under way succeeded: stop trying.
    void connected();

    /// Whether an attempt is under way or waits for its turn.
    bool isTrying() const { return m_trying; }

private:
    void scheduleAttempt();
    void runAttempt();

    Scheduler& m_scheduler;
    std::function<void()> m_attempt;
    std::function<void()> m_abandon;
    bool m_trying = false;
    bool m_attempting = false;
    std::size_t m_failures = 0;
    Timer m_timer; ///< the pause before the next attempt, or the time-out of the one under way
};

} // namespace quillmark

#pragma once

#include "core/Scheduler.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace quillmark::testing {

/// A scheduler whose clock moves only when the test says so. Posted tasks run in FIFO order when
/// the test runs them; due timers run in time order (ties in the order they were started).
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();

    TimePoint now() const override { return m_now; }
    void post(std::function<void()> task) override;
    Timer after(Duration delay, std::function<void()> task) override;
    Timer every(Duration interval, std::function<void()> task) override;

    /// Runs posted tasks, including those they post, until none is left.
    void runPending();
    /// Moves the clock forward by `duration`, running posted tasks and every timer that falls due
    /// on the way, each at its own due time.
    void advance(Duration duration);

    std::size_t pendingTaskCount() const;
    std::size_t activeTimerCount() const;

private:
    struct Entry;
    Timer start(Duration delay, Duration interval, std::function<void()> task);
    Entry* nextDue(TimePoint limit);

    TimePoint m_now;
    std::uint64_t m_nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> m_timers;
    mutable std::mutex m_tasksMutex;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace quillmark::testing

/*
 * A test scheduler whose clock moves only in `advance`: posted tasks wait in a mutex-guarded FIFO
 * until `runPending` drains it, and timers are shared `Entry` objects held both in `m_timers` and
 * by the `Timer` handle given to the caller. `advance` repeatedly takes the earliest due active
 * timer, sets the clock to its due time, runs it and then drains posted tasks. Cancelled or
 * finished entries stay in the list until the next `nextDue` prunes them.
 */
#include "support/ManualScheduler.h"

#include <algorithm>
#include <cassert>

namespace quillmark::testing {

// The `Timer` handle and `m_timers` share this entry, so cancelling through the handle is seen
// here; `sequence` orders timers that fall due at the same instant.
struct ManualScheduler::Entry final : Timer::Control {
    TimePoint due;
    Duration interval{}; // zero for a one-shot
    std::uint64_t sequence = 0;
    std::function<void()> task;
    bool active = true;

    // Dropping the task frees what it captured at once, though the entry stays listed until
    // `nextDue` erases inactive ones.
    void cancel() override
    {
        active = false;
        task = nullptr;
    }
    bool isActive() const override { return active; }
};

ManualScheduler::ManualScheduler() : m_now(TimePoint{} + std::chrono::hours(1)) {}

void ManualScheduler::post(std::function<void()> task)
{
    // Only `m_tasks` is behind the mutex, so `post` and `pendingTaskCount` are the calls that take
    // it.
    std::lock_guard lock(m_tasksMutex);
    m_tasks.push_back(std::move(task));
}

Timer ManualScheduler::after(Duration delay, std::function<void()> task)
{
    return start(delay, Duration::zero(), std::move(task));
}

Timer ManualScheduler::every(Duration interval, std::function<void()> task)
{
    assert(interval > Duration::zero());
    return start(interval, interval, std::move(task));
}

Timer ManualScheduler::start(Duration delay, Duration interval, std::function<void()> task)
{
    auto entry = std::make_shared<Entry>();
    // A negative delay is clamped to zero, so the timer falls due at the current time and runs
    // even on `advance(0)`.
    entry->due = m_now + std::max(delay, Duration::zero());
    entry->interval = interval;
    // Example: two `after(5ms)` calls get sequences n and n+1 and the same due time; the first one
    // started runs first.
    entry->sequence = m_nextSequence++;
    entry->task = std::move(task);
    m_timers.push_back(entry);
    return Timer(entry);
}

void ManualScheduler::runPending()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_tasksMutex);
            if (m_tasks.empty())
                return;
            // The task is moved out and the lock released before it runs, so it may post more,
            // which this loop then runs too.
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

ManualScheduler::Entry* ManualScheduler::nextDue(TimePoint limit)
{
    std::erase_if(m_timers, [](const auto& entry) { return !entry->active; });
    Entry* next = nullptr;
    for (const auto& entry : m_timers) {
        // A timer due exactly at `limit` still counts as due.
        if (entry->due > limit)
            continue;
        if (!next || entry->due < next->due ||
            (entry->due == next->due && entry->sequence < next->sequence))
            next = entry.get();
    }
    return next;
}

void ManualScheduler::advance(Duration duration)
{
    // The target is fixed first, so timers that tasks start during this advance also run if they
    // fall due by it.
    const TimePoint target = m_now + duration;
    runPending();
    while (Entry* entry = nextDue(target)) {
        // `max` keeps the clock from moving back when an entry is already due at or before now.
        m_now = std::max(m_now, entry->due);
        // Keep the task alive while it runs: it may cancel its own timer.
        std::function<void()> task = entry->task;
        // A repeating timer is rescheduled before it runs, so a cancel from inside its task wins:
        // `every(10ms)` then `advance(25ms)` runs at +10 and +20 and leaves it due at +30.
        if (entry->interval > Duration::zero()) {
            entry->due += entry->interval;
        } else {
            entry->active = false;
        }
        task();
        runPending();
    }
    // The clock lands on the target even when no timer ran.
    m_now = target;
    runPending();
}

std::size_t ManualScheduler::pendingTaskCount() const
{
    std::lock_guard lock(m_tasksMutex);
    return m_tasks.size();
}

std::size_t ManualScheduler::activeTimerCount() const
{
    return std::size_t(std::count_if(m_timers.begin(), m_timers.end(),
                                     [](const auto& entry) { return entry->active; }));
}

} // namespace quillmark::testing

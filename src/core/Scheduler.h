#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quillmark {

/// A timer started by a Scheduler. Move-only; cancelling it, or destroying the handle, stops it
/// for good, so a timer never outlives the object that keeps its handle.
class Timer {
public:
    /// What a scheduler implementation keeps behind a handle.
    class Control {
    public:
        virtual ~Control() = default;
        virtual void cancel() = 0;
        virtual bool isActive() const = 0;
    };

    Timer() = default;
    explicit Timer(std::shared_ptr<Control> control) : m_control(std::move(control)) {}
    Timer(Timer&& other) noexcept = default;
    Timer& operator=(Timer&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_control = std::move(other.m_control);
        }
        return *this;
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { cancel(); }

    void cancel()
    {
        if (m_control) {
            m_control->cancel();
            m_control.reset();
        }
    }
    /// True while the timer may still fire: not cancelled, and not a one-shot that has fired.
    bool isActive() const { return m_control && m_control->isActive(); }

private:
    std::shared_ptr<Control> m_control;
};

/// The one way the core meets time. Everything but post() is for the main thread only.
class Scheduler {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;

    virtual ~Scheduler() = default;

    /// Monotonic time.
    virtual TimePoint now() const = 0;

    /// Runs `task` on the main thread after the work already queued there. Safe from any
    /// thread; tasks run in the order they were posted.
    virtual void post(std::function<void()> task) = 0;

    /// Runs `task` once, on the main thread, `delay` from now.
    [[nodiscard]] virtual Timer after(Duration delay, std::function<void()> task) = 0;

    /// Runs `task` on the main thread every `interval` (which must be positive), first after one
    /// interval.
    [[nodiscard]] virtual Timer every(Duration interval, std::function<void()> task) = 0;
};

} // namespace quillmark

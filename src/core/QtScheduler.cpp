/*
 * Implements Scheduler on Qt. post() queues a call onto this object's thread. after() and every()
 * create a QTimer owned by the scheduler and return a Timer handle holding a QtTimerControl. A
 * one-shot QTimer deletes itself after firing. The control tracks it through a QPointer, so
 * cancel() and isActive() stay valid after that deletion.
 */
#include "core/QtScheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace quillmark {

namespace {

class QtTimerControl final : public Timer::Control {
public:
    explicit QtTimerControl(QTimer* timer) : m_timer(timer) {}
    ~QtTimerControl() override { cancel(); }

    // A second call does nothing once the pointer is cleared. deleteLater is used because cancel
    // may run from inside the timer's own timeout task.
    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer.clear();
        }
    }
    // False once the QTimer is stopped or has been deleted, as a fired one-shot is.
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

Scheduler::TimePoint QtScheduler::now() const
{
    return Clock::now();
}

void QtScheduler::post(std::function<void()> task)
{
    // Queued calls to one receiver are delivered in the order they were made, from any thread.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

Timer QtScheduler::after(Duration delay, std::function<void()> task)
{
    return start(delay, false, std::move(task));
}

Timer QtScheduler::every(Duration interval, std::function<void()> task)
{
    return start(interval, true, std::move(task));
}

Timer QtScheduler::start(Duration interval, bool repeating, std::function<void()> task)
{
    // Parented to the scheduler, so any QTimer still alive is deleted with it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    // Durations are truncated to whole milliseconds: 1500 microseconds becomes 1 ms.
    timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
    // With the QTimer as context, the task's connection goes away when the QTimer is deleted, so a
    // cancelled timer never runs the task.
    connect(timer, &QTimer::timeout, timer, std::move(task));
    // Connected after the task, so the task runs before the deletion is queued.
    if (!repeating)
        connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
    return Timer(std::make_shared<QtTimerControl>(timer));
}

} // namespace quillmark

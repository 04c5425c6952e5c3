/*
 * m_timer holds either the pause before an attempt or that attempt's time-out. m_trying spans the
 * whole retry run, and m_attempting only the attempt under way, so reports that arrive late or
 * twice are ignored.
 */
#include "audio/Reconnector.h"

#include <algorithm>

namespace quillmark {

Reconnector::Reconnector(Scheduler& scheduler, std::function<void()> attempt,
                         std::function<void()> abandon)
    : m_scheduler(scheduler), m_attempt(std::move(attempt)), m_abandon(std::move(abandon))
{
}

void Reconnector::lost()
{
    if (m_trying)
        return;
    m_trying = true;
    m_failures = 0;
    scheduleAttempt();
}

void Reconnector::attemptFailed()
{
    if (!m_attempting)
        return; // a late report of an attempt already abandoned
    m_attempting = false;
    ++m_failures;
    scheduleAttempt();
    if (onAttemptFailed)
        onAttemptFailed();
}

void Reconnector::connected()
{
    m_trying = false;
    m_attempting = false;
    m_failures = 0;
    m_timer.cancel();
}

void Reconnector::setHurried(bool hurried)
{
    m_hurried = hurried;
    if (hurried && m_trying && !m_attempting &&
        m_nextAttempt - m_scheduler.now() > Scheduler::Duration(hurriedPause))
        pauseFor(hurriedPause);
}

void Reconnector::scheduleAttempt()
{
    // After three failures the pause is 1000 ms. From the fifth failure on, it stays at 5000 ms.
    const std::size_t index = std::min(m_failures, pauses.size() - 1);
    pauseFor(m_hurried ? std::min(pauses[index], hurriedPause) : pauses[index]);
}

void Reconnector::pauseFor(std::chrono::milliseconds pause)
{
    m_nextAttempt = m_scheduler.now() + pause;
    m_timer = m_scheduler.after(pause, [this] { runAttempt(); });
}

void Reconnector::runAttempt()
{
    m_attempting = true;
    // The time-out is armed before the attempt runs, so an attempt that fails at once replaces it
    // with the next pause.
    m_timer = m_scheduler.after(attemptTimeout, [this] {
        m_abandon();
        attemptFailed();
    });
    m_attempt(); // may report its end at once
}

} // namespace quillmark

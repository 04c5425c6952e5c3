/*
 * Holds the latest values from apply() and, on a timer every tickInterval, sends them to the page
 * in tick(). A tick sends the levels script only when its text differs from the last one sent. It
 * sends the theme only when it differs from the last theme pushed. pageLoaded forgets both, so the
 * next tick resends them to the new page.
 */
#include "ui/orb/OrbCoordinator.h"

#include "ui/orb/OrbScripts.h"

namespace quillmark::orb {

OrbCoordinator::OrbCoordinator(Scheduler& scheduler, OrbPage& page)
    : m_scheduler(scheduler), m_page(page)
{
}

void OrbCoordinator::apply(float user, float agent, float activity, bool dark)
{
    m_user = user;
    m_agent = agent;
    m_activity = activity;
    m_dark = dark;
}

void OrbCoordinator::pageLoaded()
{
    m_loaded = true;
    m_pushedDark.reset();
    // An empty m_lastLevels differs from any non-empty levels text, so the first tick after a load
    // sends the levels again.
    m_lastLevels.clear();
}

void OrbCoordinator::pageUnloaded()
{
    m_loaded = false;
}

void OrbCoordinator::start()
{
    if (m_timer.isActive())
        return;
    // The timer dies with this object (the handle cancels it), so it needs no weak reference.
    m_timer = m_scheduler.every(tickInterval, [this] { tick(); });
}

void OrbCoordinator::stop()
{
    m_timer.cancel();
}

void OrbCoordinator::tick()
{
    // Before a load, or after the view is gone, ticks keep running but send nothing.
    if (!m_loaded || !m_page.isPresent())
        return;
    QString levels = levelsScript(m_user, m_agent, m_activity);
    if (levels != m_lastLevels) {
        m_page.runScript(levels);
        m_lastLevels = std::move(levels);
    }
    if (m_pushedDark != m_dark) {
        m_pushedDark = m_dark;
        m_page.runScript(themeScript(m_dark));
    }
}

} // namespace quillmark::orb

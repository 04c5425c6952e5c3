#pragma once

#include "core/Scheduler.h"
#include "ui/orb/OrbPage.h"

#include <QString>

#include <optional>

namespace quillmark::orb {

/// Drives the orb page 30 times a second: the latest levels and activity in one call per tick,
/// and the theme once after each load and once after each change. Main thread only.
///
/// The page is ours and its functions only store what they are given, so a call that repeats
/// the last one sent to the loaded page changes nothing: such a tick sends nothing, and an orb
/// at rest costs the page no work at all.
class OrbCoordinator {
public:
    static constexpr Scheduler::Duration tickInterval = std::chrono::microseconds(1'000'000 / 30);

    OrbCoordinator(Scheduler& scheduler, OrbPage& page);

    /// The view's current values; nothing reaches the page before the next tick.
    void apply(float user, float agent, float activity, bool dark);
    /// The page has finished loading: its functions exist from now on, and it has seen neither a
    /// theme nor levels yet.
    void pageLoaded();
    /// The page is going (a new load started, or loading failed): ticks send nothing until it
    /// has loaded again.
    void pageUnloaded();

    /// Starts the ticks; does nothing while they run.
    void start();
    /// Stops the ticks.
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    /// One tick; the timer calls it.
    void tick();

private:
    Scheduler& m_scheduler;
    OrbPage& m_page;
    float m_user = 0.0f;
    float m_agent = 0.0f;
    float m_activity = 0.0f;
    bool m_dark = true;
    bool m_loaded = false;
    std::optional<bool> m_pushedDark;
    QString m_lastLevels;
    Timer m_timer;
};

} // namespace quillmark::orb

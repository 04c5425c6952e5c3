#pragma once

#include "core/Scheduler.h"
#include "ui/orb/DesktopIconSizeReading.h"

#include <QRectF>

#include <functional>
#include <memory>

namespace quillmark::orb {

/// Keeps the orb the size of the desktop's icons: every 3 seconds it reads the size, and when the
/// orb's edge would change by more than half a pixel it resizes the window about its centre. The
/// new origin is not stored: only a drag moves the orb for good. Main thread.
class OrbSizePoll {
public:
    static constexpr Scheduler::Duration interval = std::chrono::seconds(3);

    /// `frame` gives the window's current frame, `setFrame` moves and resizes it.
    OrbSizePoll(Scheduler& scheduler, DesktopIconSizeReading& reading, double currentSize,
                std::function<QRectF()> frame, std::function<void(const QRectF&)> setFrame);
    ~OrbSizePoll();

    /// Starts the poll; does nothing while it runs.
    void start();
    double currentSize() const { return m_currentSize; }

private:
    void poll();
    void apply(std::optional<double> iconSize);

    Scheduler& m_scheduler;
    DesktopIconSizeReading& m_reading;
    double m_currentSize;
    std::function<QRectF()> m_frame;
    std::function<void(const QRectF&)> m_setFrame;
    Timer m_timer;
    /// Answers that arrive after the poll has gone find this expired.
    std::shared_ptr<OrbSizePoll*> m_self;
};

} // namespace quillmark::orb

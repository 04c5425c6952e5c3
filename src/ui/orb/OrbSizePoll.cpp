/*
 * Polls the desktop icon size on a scheduler timer. When the orb's edge derived from that size
 * differs from the current one by more than half a pixel, it resizes the window about its centre
 * through the frame callbacks it was given. The answer to each reading reaches apply through a
 * weak handle on m_self.
 */
#include "ui/orb/OrbSizePoll.h"

#include "ui/orb/OrbPlacement.h"

#include <cmath>

namespace quillmark::orb {

OrbSizePoll::OrbSizePoll(Scheduler& scheduler, DesktopIconSizeReading& reading, double currentSize,
                         std::function<QRectF()> frame, std::function<void(const QRectF&)> setFrame)
    : m_scheduler(scheduler), m_reading(reading), m_currentSize(currentSize),
      m_frame(std::move(frame)), m_setFrame(std::move(setFrame)),
      m_self(std::make_shared<OrbSizePoll*>(this))
{
}

OrbSizePoll::~OrbSizePoll() = default;

void OrbSizePoll::start()
{
    if (m_timer.isActive())
        return;
    m_timer = m_scheduler.every(interval, [this] { poll(); });
}

void OrbSizePoll::poll()
{
    // Only a weak handle is captured, so a reading that answers after this object is destroyed
    // finds the handle expired and does nothing.
    m_reading.read([self = std::weak_ptr<OrbSizePoll*>(m_self)](std::optional<double> iconSize) {
        if (const auto poll = self.lock())
            (*poll)->apply(iconSize);
    });
}

void OrbSizePoll::apply(std::optional<double> iconSize)
{
    const double size = orbSizeFor(iconSize);
    // For example, with the orb at 64, a reading of 48 gives 48 and resizes the window, while a
    // reading of 12 gives 64 and changes nothing.
    if (std::abs(size - m_currentSize) <= 0.5)
        return;
    m_currentSize = size;
    m_setFrame(resizedAboutCentre(m_frame(), size));
}

} // namespace quillmark::orb

/*
 * press keeps the pointer's offset from the window origin, and move returns pointer minus offset.
 * For example, a press at (110, 60) on origin (100, 50) followed by a move to (200, 90) gives
 * (190, 80).
 */
#include "ui/orb/OrbDragTracker.h"

namespace quillmark::orb {

void OrbDragTracker::press(QPointF pointer, QPointF windowOrigin)
{
    m_pressed = true;
    m_dragged = false;
    m_offset = pointer - windowOrigin;
}

std::optional<QPointF> OrbDragTracker::move(QPointF pointer)
{
    if (!m_pressed)
        return std::nullopt;
    m_dragged = true;
    return pointer - m_offset;
}

OrbDragTracker::Outcome OrbDragTracker::release()
{
    if (!m_pressed)
        return Outcome::none;
    m_pressed = false;
    return m_dragged ? Outcome::moved : Outcome::click;
}

} // namespace quillmark::orb

#pragma once

#include <QPointF>

#include <optional>

namespace quillmark::orb {

/// Tells a click on the orb from a drag. There is no distance threshold: any move between the
/// press and the release, however small, makes the gesture a drag, and the window follows the
/// pointer from the first move on. Positions are global screen coordinates.
class OrbDragTracker {
public:
    enum class Outcome {
        /// A release without a press before it.
        none,
        /// Pressed and released without a move: the orb was clicked.
        click,
        /// Moved while pressed: the window's origin is to be kept.
        moved,
    };

    /// The button went down at `pointer` while the window's origin was `windowOrigin`.
    void press(QPointF pointer, QPointF windowOrigin);
    /// The pointer moved to `pointer`: the window's new origin while pressed, nothing otherwise.
    std::optional<QPointF> move(QPointF pointer);
    /// The button went up: what the gesture was.
    Outcome release();

    bool isPressed() const { return m_pressed; }

private:
    bool m_pressed = false;
    bool m_dragged = false;
    QPointF m_offset;
};

} // namespace quillmark::orb

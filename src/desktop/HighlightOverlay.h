#pragma once

#include "core/HighlightShowing.h"
#include "core/Scheduler.h"
#include "desktop/HighlightGeometry.h"

#include <QPointer>
#include <QRasterWindow>

#include <memory>

class QPainter;

namespace quillmark {

class X11Compositing;

/// Draws the highlight around `outline` (with corners of `radius`): the outline filled faintly,
/// a glow around it and two strokes, in blue.
void paintHighlight(QPainter& painter, const QRectF& outline, double radius);

/// The window that draws the highlight: frameless, click-through, never focused, above
/// everything and on every workspace. Translucent where a compositing manager runs; elsewhere
/// its pixels are opaque, so it is shaped to the ring along the outline and the region it points
/// at stays in view.
class HighlightWindow final : public QRasterWindow {
    Q_OBJECT
public:
    HighlightWindow();

    /// Places the window and its outline, translucent or shaped to the ring.
    void place(const highlight::Placement& placement, bool translucent);
    bool isTranslucent() const { return m_translucent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    highlight::Placement m_placement;
    bool m_translucent = true;
};

/// Draws a glowing blue rounded rectangle around a region of the main screen for a while. There
/// is one highlight: a new request moves it and restarts its timer. The window never reaches
/// beyond the screen. Main thread.
class HighlightOverlay final : public HighlightShowing {
public:
    explicit HighlightOverlay(Scheduler& scheduler);
    ~HighlightOverlay() override;

    void show(double x, double y, double width, double height, double durationMs) override;

    /// The overlay window, once a highlight has made it.
    HighlightWindow* window() const { return m_window; }
    /// Whether a compositing manager makes the window see-through (always, off X11).
    bool isComposited() const;

private:
    void applyLook();

    Scheduler& m_scheduler;
    std::unique_ptr<X11Compositing> m_compositing;
    QPointer<HighlightWindow> m_window;
    std::optional<highlight::Placement> m_placement;
    Timer m_hide;
};

} // namespace quillmark

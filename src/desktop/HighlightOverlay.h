#pragma once

#include "core/HighlightShowing.h"
#include "core/Scheduler.h"

#include <QPointer>
#include <QRasterWindow>

class QPainter;

namespace quillmark {

/// Draws the highlight into a window of `windowSize`: the outline filled faintly, a glow in the
/// margin and two strokes, in blue.
void paintHighlight(QPainter& painter, const QSizeF& windowSize);

/// The window that draws the highlight: frameless, translucent, click-through, never focused,
/// above everything and on every workspace.
class HighlightWindow final : public QRasterWindow {
    Q_OBJECT
public:
    HighlightWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// Draws a glowing blue rounded rectangle around a region of the main screen for a while. There
/// is one highlight: a new request moves it and restarts its timer. Main thread.
class HighlightOverlay final : public HighlightShowing {
public:
    explicit HighlightOverlay(Scheduler& scheduler);
    ~HighlightOverlay() override;

    void show(double x, double y, double width, double height, double durationMs) override;

    /// The overlay window, once a highlight has made it.
    HighlightWindow* window() const { return m_window; }

private:
    Scheduler& m_scheduler;
    QPointer<HighlightWindow> m_window;
    Timer m_hide;
};

} // namespace quillmark

/*
 * Shows one highlight on the primary screen in a single reused top-level window.
 * `HighlightOverlay::show` computes a placement, makes the window on first use, applies the look
 * and schedules the hide through the scheduler. `applyLook` makes the window translucent when
 * compositing is available, and otherwise masks it to the ring. On xcb an X11Compositing watcher
 * reapplies the look when a compositing manager starts or stops, and `paintHighlight` draws the
 * translucent case.
 */
#include "desktop/HighlightOverlay.h"

#include "desktop/x11/X11Compositing.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace quillmark {

namespace {

QColor blue(double alpha)
{
    QColor color(10, 132, 255);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

HighlightWindow::HighlightWindow()
{
    // The flags ask for a frameless, topmost window that takes neither input nor focus and, on
    // X11, bypasses the window manager.
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
             Qt::X11BypassWindowManagerHint);
    // An 8-bit alpha channel is requested so the window's pixels can be partly transparent.
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
}

void HighlightWindow::place(const highlight::Placement& placement, bool translucent)
{
    m_placement = placement;
    m_translucent = translucent;
    setGeometry(placement.window);
    // An empty region removes the mask. Without compositing, the shape is cut down to the ring so
    // what lies inside the outline stays visible.
    setMask(translucent ? QRegion() : highlight::ring(placement));
    update();
}

void HighlightWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_translucent) {
        // Only the ring of the window's shape shows: it is painted solid.
        painter.fillRect(QRect(QPoint(0, 0), size()), blue(1));
        return;
    }
    // Source mode writes full transparency outright instead of blending it over the existing
    // pixels; SourceOver is restored for the drawing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintHighlight(painter, m_placement.outline, m_placement.radius);
}

void paintHighlight(QPainter& painter, const QRectF& outline, double radius)
{
    // An empty outline draws nothing.
    if (outline.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(outline, radius, radius);
    // The faint fill comes first. The glow loop then strokes five widths (23, 19, 15, 11 and 7) at
    // alpha 0.072 each, which overlap most near the outline.
    painter.fillPath(path, blue(0.1));

    // The glow: a soft halo of widening, fading strokes in the margin (blur radius 20).
    for (int spread = 20; spread > 0; spread -= 4)
        painter.strokePath(
            path, QPen(blue(0.9 * 0.08), 3 + spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The crisp edges, 3 and 2 pixels wide, are drawn last, over the glow.
    painter.strokePath(path, QPen(blue(0.95), 3));
    painter.strokePath(path, QPen(blue(0.95), 2));
}

HighlightOverlay::HighlightOverlay(Scheduler& scheduler) : m_scheduler(scheduler)
{
    // Compositing is watched only on xcb; elsewhere m_compositing stays null and isComposited
    // reports true.
    if (QGuiApplication::platformName() == u"xcb") {
        m_compositing = std::make_unique<X11Compositing>();
        // A compositing manager that starts or ends changes how a visible highlight looks.
        m_compositing->onChange = [this] { applyLook(); };
    }
}

HighlightOverlay::~HighlightOverlay()
{
    // The window is made without a parent, so the overlay deletes it. Because m_window is a
    // QPointer, a window already destroyed leaves a null pointer here.
    delete m_window;
}

bool HighlightOverlay::isComposited() const
{
    return !m_compositing || m_compositing->isRunning();
}

void HighlightOverlay::applyLook()
{
    // Does nothing before the first placement and window exist.
    if (m_window && m_placement)
        m_window->place(*m_placement, isComposited());
}

void HighlightOverlay::show(double x, double y, double width, double height, double durationMs)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Each request replaces the placement, so at most one highlight exists.
    m_placement = highlight::place(screen->geometry(), x, y, width, height);
    if (!m_placement) {
        // Nothing of it would be on the screen.
        m_hide.cancel();
        if (m_window)
            m_window->hide();
        return;
    }
    if (!m_window)
        m_window = new HighlightWindow;
    // The look is applied before show, so the first frame already has the right geometry and mask.
    applyLook();
    m_window->show();
    m_window->raise();

    // The lambda captures the QPointer by value and checks that the window still exists before
    // hiding it.
    m_hide = m_scheduler.after(highlight::visibleFor(durationMs), [window = m_window] {
        if (window)
            window->hide();
    });
}

} // namespace quillmark

#include "desktop/HighlightOverlay.h"

#include "desktop/HighlightGeometry.h"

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
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
             Qt::X11BypassWindowManagerHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
}

void HighlightWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintHighlight(painter, QSizeF(size()));
}

void paintHighlight(QPainter& painter, const QSizeF& windowSize)
{
    const highlight::Outline shape = highlight::outline(windowSize);
    if (shape.rect.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(shape.rect, shape.radius, shape.radius);
    painter.fillPath(path, blue(0.1));

    // The glow: a soft halo of widening, fading strokes in the margin (blur radius 20).
    for (int spread = 20; spread > 0; spread -= 4)
        painter.strokePath(
            path, QPen(blue(0.9 * 0.08), 3 + spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(path, QPen(blue(0.95), 3));
    painter.strokePath(path, QPen(blue(0.95), 2));
}

HighlightOverlay::HighlightOverlay(Scheduler& scheduler) : m_scheduler(scheduler) {}

HighlightOverlay::~HighlightOverlay()
{
    delete m_window;
}

void HighlightOverlay::show(double x, double y, double width, double height, double durationMs)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRectF frame = highlight::windowFrame(screen->geometry(), x, y, width, height);
    if (!m_window)
        m_window = new HighlightWindow;
    m_window->setGeometry(frame.toAlignedRect());
    m_window->show();
    m_window->raise();
    m_window->requestUpdate();

    m_hide = m_scheduler.after(highlight::visibleFor(durationMs), [window = m_window] {
        if (window)
            window->hide();
    });
}

} // namespace quillmark

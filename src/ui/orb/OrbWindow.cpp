#include "ui/orb/OrbWindow.h"

#include "ui/orb/OrbWindowStates.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QRegion>

namespace quillmark::orb {

OrbWindow::OrbWindow()
{
    // Not a tool window: those are made transient for the application, and window managers
    // minimise and raise them together with its other windows.
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // Named apart from the panel, for window lists and scripts that look for either.
    setTitle(QStringLiteral("Quillmark orb"));
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeRootObjectToView);
    // Static QML modules keep their qmldir under qrc:/<URI path>.
    engine()->addImportPath(QStringLiteral("qrc:/"));
    setSource(QUrl(QStringLiteral("qrc:/Quillmark/Orb/OrbView.qml")));
}

void OrbWindow::setComposited(bool composited, const QColor& background)
{
    m_composited = composited;
    setColor(composited ? QColor(Qt::transparent) : background);
    // An opaque colour takes the alpha channel out of the format; the window keeps it, so that
    // it can blend as soon as a compositing manager starts, with no new window.
    QSurfaceFormat surface = requestedFormat();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    applyShape();
    update();
}

void OrbWindow::applyShape()
{
    setMask(m_composited ? QRegion() : QRegion(QRect(QPoint(0, 0), size()), QRegion::Ellipse));
}

void OrbWindow::prepareNativeWindow()
{
    create();
    setWorkspaceStatesBeforeMap(*this);
}

bool OrbWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            m_tracker.press(mouse->globalPosition(), position());
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (const std::optional<QPointF> origin = m_tracker.move(mouse->globalPosition()))
            setPosition(origin->toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        switch (m_tracker.release()) {
        case OrbDragTracker::Outcome::click:
            if (onClick)
                onClick();
            break;
        case OrbDragTracker::Outcome::moved:
            if (onMoved)
                onMoved(position());
            break;
        case OrbDragTracker::Outcome::none:
            break;
        }
        return true;
    }
    case QEvent::Wheel:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // The orb inside sees no pointer at all.
        return true;
    default:
        return QQuickView::event(event);
    }
}

void OrbWindow::exposeEvent(QExposeEvent* event)
{
    QQuickView::exposeEvent(event);
    if (isExposed() && !m_statesSent) {
        m_statesSent = true;
        requestWorkspaceStates(*this);
    }
}

void OrbWindow::resizeEvent(QResizeEvent* event)
{
    QQuickView::resizeEvent(event);
    applyShape();
}

void OrbWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

} // namespace quillmark::orb

#pragma once

#include "ui/orb/OrbDragTracker.h"

#include <QColor>
#include <QQuickView>

#include <functional>

namespace quillmark::orb {

/// The floating orb's window: frameless, above other windows, never focused, on every workspace
/// and out of the task bar and pager. It shows OrbView and takes every mouse event itself, so
/// that the orb inside never sees one: a press and release without a move is a click, any move
/// in between drags the window along. Translucent while a compositing manager runs; without one
/// its pixels are opaque, so it is shaped to a disc. Main thread.
class OrbWindow final : public QQuickView {
    Q_OBJECT
public:
    OrbWindow();

    /// The orb was clicked.
    std::function<void()> onClick;
    /// The orb was dragged; its window's new origin (top-left, screen coordinates).
    std::function<void(QPoint origin)> onMoved;

    /// Translucent and round (a compositing manager runs), or opaque in `background` and shaped
    /// to a disc.
    void setComposited(bool composited, const QColor& background);
    bool isComposited() const { return m_composited; }

    /// Creates the native window and sets its workspace and task bar state on it, before it is
    /// mapped (the window manager reads them when it takes the window on).
    void prepareNativeWindow();

    /// The orb item (OrbView), or nothing when it could not be made.
    QQuickItem* orb() const { return rootObject(); }

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// The orb stays for the life of the program: a request to close it (from a pager or a
    /// task manager) is turned down.
    void closeEvent(QCloseEvent* event) override;

private:
    void applyShape();

    OrbDragTracker m_tracker;
    bool m_composited = true;
    bool m_statesSent = false;
};

} // namespace quillmark::orb

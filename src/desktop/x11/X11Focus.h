#pragma once

#include "desktop/InputPorts.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>

typedef struct _XDisplay Display;

namespace quillmark {

/// The active window as the window manager reports it (EWMH _NET_ACTIVE_WINDOW), or the input
/// focus where no window manager runs (none announces itself by _NET_SUPPORTING_WM_CHECK). Windows
/// of this process (by _NET_WM_PID) are Quillmark's own; the last other active window is
/// remembered, from the root window's property changes, which are also reported through
/// `onActiveWindowChange`. Main thread.
class X11Focus final : public QObject, public FocusPort {
    Q_OBJECT
public:
    X11Focus();
    ~X11Focus() override;

    bool ownWindowIsActive() override;
    bool otherWindowIsActive() override;
    void releaseOwnFocus() override;
    WindowId activeWindow() override;
    bool keysReach(WindowId window) override;
    WindowId keyboardWindow() override;
    WindowId activateLastExternal() override;
    QString activeWindowClass() override;

    WindowId lastExternalWindow() const { return m_lastExternal; }

private:
    void readEvents();
    void readQueuedEventsSoon();
    void noteActive();
    bool isOwn(unsigned long window);
    /// Whether the input focus is in one of Quillmark's windows other than `active`.
    bool focusIsInOwnWindowBesides(unsigned long active);
    bool exists(unsigned long window);
    bool windowManagerRuns();
    unsigned long inputFocus();

    Display* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    unsigned long m_activeAtom = 0;
    unsigned long m_pidAtom = 0;
    unsigned long m_checkAtom = 0;
    unsigned long m_lastExternal = 0;
    bool m_readPosted = false;
};

} // namespace quillmark

#include "desktop/x11/X11Focus.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <functional>

namespace quillmark {

namespace {

// Reads one 32-bit-format property of a window as an unsigned long; 0 when absent.
unsigned long cardinal(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format,
                           &count, &remaining, &data) != Success ||
        !data)
        return 0;
    const unsigned long value =
        count > 0 && format == 32 ? *reinterpret_cast<unsigned long*>(data) : 0;
    XFree(data);
    return value;
}

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// A window can vanish between two requests, and Xlib's default error handler would end the
// process: errors are ignored for the trap's scope, and only there. Xlib keeps the events that
// arrive while it waits for a reply in its own queue, where the socket notifier cannot see
// them: `afterwards` runs when there are such events. Traps nest: only the outermost one syncs
// with the server (a round trip), so a query made of several steps pays for one. Main thread.
class ErrorTrap {
public:
    ErrorTrap(Display* display, std::function<void()> afterwards)
        : m_display(display), m_outermost(s_depth++ == 0), m_afterwards(std::move(afterwards))
    {
        if (m_outermost) {
            s_display = display;
            m_previous = XSetErrorHandler(&ignoreErrors);
        }
        // Nothing runs inside a trap that could open one on another connection.
        Q_ASSERT(s_display == display);
    }
    ~ErrorTrap()
    {
        --s_depth;
        if (!m_outermost)
            return;
        s_display = nullptr;
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        if (XEventsQueued(m_display, QueuedAlready) > 0)
            m_afterwards();
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    static inline int s_depth = 0;
    static inline Display* s_display = nullptr;
    Display* m_display;
    bool m_outermost;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
    std::function<void()> m_afterwards;
};

} // namespace

X11Focus::X11Focus()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    m_checkAtom = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
    XFlush(m_display);
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11Focus::readEvents);
    noteActive();
}

X11Focus::~X11Focus()
{
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

void X11Focus::readEvents()
{
    m_readPosted = false;
    bool activeChanged = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        activeChanged = activeChanged || (event.type == PropertyNotify &&
                                          event.xproperty.atom == Atom(m_activeAtom));
    }
    if (!activeChanged)
        return;
    noteActive();
    if (onActiveWindowChange)
        onActiveWindowChange();
}

void X11Focus::readQueuedEventsSoon()
{
    if (m_readPosted)
        return;
    m_readPosted = true;
    QMetaObject::invokeMethod(this, &X11Focus::readEvents, Qt::QueuedConnection);
}

bool X11Focus::windowManagerRuns()
{
    // An EWMH window manager names a check window of its own on the root window, and the check
    // window names itself.
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    const unsigned long check =
        cardinal(m_display, DefaultRootWindow(m_display), m_checkAtom, XA_WINDOW);
    return check && cardinal(m_display, check, m_checkAtom, XA_WINDOW) == check;
}

WindowId X11Focus::activeWindow()
{
    if (!m_display)
        return 0;
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    // With a window manager, no active window (the desktop, or a moment between two windows)
    // is none, whatever has the input focus.
    if (windowManagerRuns())
        return cardinal(m_display, DefaultRootWindow(m_display), m_activeAtom, XA_WINDOW);
    // No window manager: the window with the input focus.
    return inputFocus();
}

unsigned long X11Focus::inputFocus()
{
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

bool X11Focus::isOwn(unsigned long window)
{
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    // The focus may sit on a child of the top-level window that carries the pid.
    Window current = window;
    for (int depth = 0; current != None && depth < 8; ++depth) {
        if (const unsigned long pid = cardinal(m_display, current, m_pidAtom, XA_CARDINAL))
            return pid == static_cast<unsigned long>(QCoreApplication::applicationPid());
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, current, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        current = parent == root ? None : parent;
    }
    return false;
}

bool X11Focus::exists(unsigned long window)
{
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    XWindowAttributes attributes;
    return window && XGetWindowAttributes(m_display, window, &attributes) != 0;
}

void X11Focus::noteActive()
{
    if (!m_display)
        return;
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    const unsigned long active = activeWindow();
    if (active && !isOwn(active))
        m_lastExternal = active;
}

bool X11Focus::focusIsInOwnWindowBesides(unsigned long active)
{
    // Keys go to the input focus: while the window manager is between two windows it may already
    // sit in one of Quillmark's.
    const unsigned long focus = m_display ? inputFocus() : 0;
    return focus && focus != active && isOwn(focus);
}

bool X11Focus::ownWindowIsActive()
{
    if (!m_display)
        return false;
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    const unsigned long active = activeWindow();
    if (active && isOwn(active))
        return true;
    return focusIsInOwnWindowBesides(active);
}

bool X11Focus::otherWindowIsActive()
{
    if (!m_display)
        return false;
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    const unsigned long active = activeWindow();
    if (!active || isOwn(active))
        return false;
    return !focusIsInOwnWindowBesides(active);
}

bool X11Focus::keysReach(WindowId window)
{
    if (!m_display)
        return false;
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    const unsigned long active = activeWindow();
    if (active != window || (active && isOwn(active)))
        return false;
    return !focusIsInOwnWindowBesides(active);
}

WindowId X11Focus::keyboardWindow()
{
    // Asked before every key: a few round trips.
    if (!m_display)
        return 0;
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    Window current = inputFocus();
    const Window root = DefaultRootWindow(m_display);
    if (current == root)
        return 0;
    // The focus may sit on a child of the window (a toolkit's focus window, say): the window is
    // the child of the root that holds it (the window manager's frame, where there is one).
    for (int depth = 0; current != None && depth < 16; ++depth) {
        Window parentsRoot = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, current, &parentsRoot, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == parentsRoot)
            return current;
        current = parent;
    }
    return 0;
}

void X11Focus::releaseOwnFocus()
{
    // Handing the focus back is done by activating the other window.
}

WindowId X11Focus::activateLastExternal()
{
    if (!m_display || !exists(m_lastExternal))
        return 0;
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    const Window root = DefaultRootWindow(m_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_lastExternal;
    event.xclient.message_type = Atom(m_activeAtom);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager-like tool: honoured without focus stealing rules
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Without a window manager nobody answers the message: set the focus directly.
    if (!windowManagerRuns())
        XSetInputFocus(m_display, m_lastExternal, RevertToParent, CurrentTime);
    XFlush(m_display);
    return m_lastExternal;
}

QString X11Focus::activeWindowClass()
{
    if (!m_display)
        return {};
    const ErrorTrap trap(m_display, [this] { readQueuedEventsSoon(); });
    const unsigned long active = activeWindow();
    if (!active)
        return {};
    XClassHint hint{};
    if (!XGetClassHint(m_display, active, &hint))
        return {};
    const QString windowClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return windowClass;
}

} // namespace quillmark

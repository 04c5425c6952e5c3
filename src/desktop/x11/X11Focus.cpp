#include "desktop/x11/X11Focus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
// process: errors are ignored for the trap's scope, and only there.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display)
        : m_display(display), m_previous(XSetErrorHandler(&ignoreErrors))
    {
    }
    ~ErrorTrap()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

} // namespace

X11Focus::X11Focus()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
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
    bool activeChanged = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        activeChanged = activeChanged || (event.type == PropertyNotify &&
                                          event.xproperty.atom == Atom(m_activeAtom));
    }
    if (activeChanged)
        noteActive();
}

unsigned long X11Focus::activeWindow()
{
    if (!m_display)
        return 0;
    const ErrorTrap trap(m_display);
    const Window root = DefaultRootWindow(m_display);
    if (const unsigned long active = cardinal(m_display, root, m_activeAtom, XA_WINDOW))
        return active;
    // No window manager: the window with the input focus.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

bool X11Focus::isOwn(unsigned long window)
{
    const ErrorTrap trap(m_display);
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
    const ErrorTrap trap(m_display);
    XWindowAttributes attributes;
    return window && XGetWindowAttributes(m_display, window, &attributes) != 0;
}

void X11Focus::noteActive()
{
    const unsigned long active = activeWindow();
    if (active && !isOwn(active))
        m_lastExternal = active;
}

bool X11Focus::ownWindowIsActive()
{
    const unsigned long active = activeWindow();
    return active && isOwn(active);
}

void X11Focus::releaseOwnFocus()
{
    // Handing the focus back is done by activating the other window.
}

bool X11Focus::activateLastExternal()
{
    if (!m_display || !exists(m_lastExternal))
        return false;
    const ErrorTrap trap(m_display);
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
    if (!cardinal(m_display, root, m_activeAtom, XA_WINDOW))
        XSetInputFocus(m_display, m_lastExternal, RevertToParent, CurrentTime);
    XFlush(m_display);
    return true;
}

void X11Focus::waitForExternalFocus(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    while (!deadline.hasExpired()) {
        const unsigned long active = activeWindow();
        if (active && !isOwn(active))
            return;
        loop.processEvents(QEventLoop::AllEvents, 20);
    }
}

QString X11Focus::activeWindowClass()
{
    const unsigned long active = activeWindow();
    if (!active)
        return {};
    const ErrorTrap trap(m_display);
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

/*
 * Sets the X11 window-manager state that keeps the orb window above others, on every desktop, and
 * out of the task bar and pager. Before the window is mapped, the state is written straight into
 * its _NET_WM_STATE and _NET_WM_DESKTOP properties. After mapping, the same state is requested
 * through client messages sent to the root window. Both functions return at once when the
 * application has no X11 display. Both flush, so the requests go out without waiting for the event
 * loop.
 */
#include "ui/orb/OrbWindowStates.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillmark::orb {

namespace {

// The EWMH desktop value that means every desktop, used for both the property and the client
// message.
constexpr long allDesktops = 0xFFFFFFFF;
// EWMH action code in a _NET_WM_STATE message for adding the listed states.
constexpr long addState = 1;
// EWMH source indication for a normal application.
constexpr long fromApplication = 1;

Display* x11Display()
{
    // Null when the platform is not X11, which makes both public functions do nothing.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display* display, const char* name)
{
    // With False, the server creates the atom if it does not exist yet, so the lookup never yields
    // None for these names.
    return XInternAtom(display, name, False);
}

void sendToRoot(Display* display, Window window, Atom type, long a, long b, long c, long d)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = d;
    // Sent to the root window with the substructure masks, which is where the window manager
    // listens for these requests. The message's window field names the window to change.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

void setWorkspaceStatesBeforeMap(QWindow& window)
{
    Display* display = x11Display();
    if (!display)
        return;
    const Window id = Window(window.winId());
    const long states[] = {long(atom(display, "_NET_WM_STATE_ABOVE")),
                           long(atom(display, "_NET_WM_STATE_STICKY")),
                           long(atom(display, "_NET_WM_STATE_SKIP_TASKBAR")),
                           long(atom(display, "_NET_WM_STATE_SKIP_PAGER"))};
    // Replaces any existing state list. The count of 4 matches the atoms in states, and Xlib takes
    // format-32 data as longs.
    XChangeProperty(display, id, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 4);
    const long desktop = allDesktops;
    XChangeProperty(display, id, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    XFlush(display);
}

void requestWorkspaceStates(QWindow& window)
{
    Display* display = x11Display();
    if (!display)
        return;
    const Window id = Window(window.winId());
    const Atom state = atom(display, "_NET_WM_STATE");
    // One _NET_WM_STATE message carries at most two states, so the four states take two messages.
    sendToRoot(display, id, state, addState, long(atom(display, "_NET_WM_STATE_ABOVE")),
               long(atom(display, "_NET_WM_STATE_STICKY")), fromApplication);
    sendToRoot(display, id, state, addState, long(atom(display, "_NET_WM_STATE_SKIP_TASKBAR")),
               long(atom(display, "_NET_WM_STATE_SKIP_PAGER")), fromApplication);
    // For _NET_WM_DESKTOP, l[0] is the desktop and l[1] is the source.
    sendToRoot(display, id, atom(display, "_NET_WM_DESKTOP"), allDesktops, fromApplication, 0, 0);
    XFlush(display);
}

} // namespace quillmark::orb

/*
 * Reads and requests EWMH workspace placement on X11. Both readers go through cardinal, which
 * fetches a single 32-bit CARDINAL from a window property, reading the root window for the current
 * workspace and the given window for its own. moveToWorkspace sends a client message to the root.
 * Without an X11 display, every function returns none or does nothing.
 */
#include "app/X11Workspace.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillmark {
namespace {

Display* x11Display()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    // Asks for at most one 32-bit item (length 1) of type CARDINAL, without deleting it. A missing
    // property, another type or another count leaves the result empty.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            value = *reinterpret_cast<const unsigned long*>(data) & 0xffffffffUL;
        // Data returned by a successful read is freed here, whether or not it was usable.
        XFree(data);
    }
    return value;
}

} // namespace

std::optional<unsigned long> currentWorkspace()
{
    Display* display = x11Display();
    if (!display)
        return std::nullopt;
    return cardinal(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
}

std::optional<unsigned long> windowWorkspace(QWindow& window)
{
    Display* display = x11Display();
    if (!display)
        return std::nullopt;
    return cardinal(display, Window(window.winId()), "_NET_WM_DESKTOP");
}

void moveToWorkspace(QWindow& window, unsigned long workspace)
{
    Display* display = x11Display();
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_DESKTOP", False);
    event.xclient.format = 32;
    // The workspace number goes in the first field and the source indication in the second, as in
    // the activation request.
    event.xclient.data.l[0] = long(workspace);
    event.xclient.data.l[1] = 1; // from an application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace quillmark

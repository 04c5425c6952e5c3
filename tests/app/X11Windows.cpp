#include "X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace quillmark::testing::x11 {

QList<WindowId> clientList(Display* display)
{
    QList<WindowId> windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            windows << Window(ids[i]);
        XFree(data);
    }
    return windows;
}

/// The class part of WM_CLASS, "" when unreadable.
QString windowClass(Display* display, WindowId window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    const QString result = QString::fromLatin1(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

/// The program's windows the window manager lists.
QList<WindowId> quillmarkWindows(Display* display)
{
    QList<WindowId> found;
    for (WindowId window : clientList(display)) {
        // The floating orb is a window of the program too; the panel is the one titled so.
        if (windowClass(display, window) == u"Quillmark" &&
            textProperty(display, window, "_NET_WM_NAME") == u"Quillmark")
            found << window;
    }
    return found;
}

bool isMapped(Display* display, WindowId window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

/// Asks the window manager to close `window`, as its close button does.
void closeThroughWindowManager(Display* display, WindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager, as the user's request
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

QString windowTitle(Display* display, WindowId window)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return {};
    const QString title = QString::fromLatin1(name);
    XFree(name);
    return title;
}

Geometry windowGeometry(Display* display, WindowId window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    return {attributes.width, attributes.height, attributes.depth};
}

QString textProperty(Display* display, WindowId window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 8)
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
    }
    return text;
}

void minimise(Display* display, WindowId window)
{
    XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
}

void pressControlWith(Display* display, char letter)
{
    const char name[2] = {letter, 0};
    const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(name));
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
}

WindowId focusedWindow(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

Point screenPosition(Display* display, WindowId window)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

} // namespace quillmark::testing::x11

/*
 * Wraps the Xlib and XTEST calls the end-to-end tests use to find the program's windows, read
 * their properties and pixels, and drive them with faked keys, clicks and window-manager requests.
 * Every function works on the caller's open `Display`. The functions that send requests flush at
 * once, so the request reaches the server before the test goes on to poll. Property readers share
 * one pattern: XGetWindowProperty into a buffer freed with XFree, giving an empty or -1 answer
 * when the property is missing or of another format.
 */
#include "X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <array>

namespace quillmark::testing::x11 {

// Reads up to 1024 ids, since the length is counted in 32-bit units. Xlib returns format-32 items
// as C longs, hence the cast to unsigned long. A missing property gives an empty list.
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
    // The class is copied into a QString before both hint strings, which Xlib allocated, are
    // freed.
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

// IsViewable needs the window and all its ancestors mapped, so an unmapped window, one under an
// unmapped parent or a failed query gives false.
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
    // The request goes to the root window with the substructure masks, which is where the window
    // manager takes such requests; `event.xclient.window` names the window to close.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

QString windowTitle(Display* display, WindowId window)
{
    char* name = nullptr;
    // XFetchName reads only WM_NAME. A window that sets only _NET_WM_NAME gives "" here;
    // textProperty can read that one.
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
    // AnyPropertyType accepts both UTF8_STRING and STRING. Only 8-bit data is decoded, with
    // `count` counted in bytes, so a 16- or 32-bit property yields "".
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

void pressChord(Display* display, const QStringList& keysyms)
{
    QList<KeyCode> codes;
    for (const QString& name : keysyms)
        codes << XKeysymToKeycode(display, XStringToKeysym(name.toLatin1().constData()));
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.crbegin(); code != codes.crend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XFlush(display);
}

void click(Display* display, int x, int y)
{
    // A screen of -1 means the current screen. The pointer moves in root coordinates, then button
    // 1 goes down and up there.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

int lowestAccentRow(Display* display, WindowId window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return -1;
    // A quarter of the way across: inside a wide button, beside its centred label.
    XImage* image = XGetImage(display, window, attributes.width / 4, 0, 1, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int result = -1;
    int runEnd = -1;
    // Scans the one-pixel column from the bottom up, taking each pixel as 0xRRGGBB. `runEnd` is
    // the bottom row of the current accent run; a non-accent row y closes it, and the run then
    // spans runEnd - y rows. Example: runEnd 120, y 95 gives 25 rows, so the result is (120 + 95)
    // / 2 = 107. Runs of fewer than 20 rows are dropped. The first long enough run from the bottom
    // ends the loop. A run that reaches row 0 is never closed and so never counts.
    for (int y = attributes.height - 1; y >= 0 && result < 0; --y) {
        const unsigned long pixel = XGetPixel(image, 0, y);
        const int red = int((pixel >> 16) & 0xff), green = int((pixel >> 8) & 0xff),
                  blue = int(pixel & 0xff);
        const bool accent = blue > 180 && red < 100 && green > 60 && green < 190;
        if (accent && runEnd < 0)
            runEnd = y;
        if (!accent && runEnd >= 0) {
            if (runEnd - y >= 20)
                result = (runEnd + y) / 2;
            runEnd = -1;
        }
    }
    XDestroyImage(image);
    return result;
}

quint64 bandDigest(Display* display, WindowId window, int top, int bottom)
{
    XWindowAttributes attributes{};
    // `top` is clamped to 0 and `bottom` to the window's height. An empty band, an unviewable
    // window or a failed capture gives 0.
    top = std::max(0, top);
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    bottom = std::min(bottom, attributes.height);
    if (bottom <= top)
        return 0;
    XImage* image =
        XGetImage(display, window, 0, top, attributes.width, bottom - top, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    // Uses the FNV-1a basis and prime, but each pixel's low 24 colour bits are XORed in whole
    // rather than byte by byte. The same pixels therefore always give the same digest.
    quint64 digest = 1469598103934665603ull; // FNV-1a
    for (int y = 0; y < bottom - top; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            digest ^= XGetPixel(image, x, y) & 0xffffff;
            digest *= 1099511628211ull;
        }
    }
    XDestroyImage(image);
    return digest;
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
    // Translates the window's (0, 0) into root coordinates, which gives the corner of the client
    // area inside any frame. If the call fails the result stays (0, 0).
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

WindowId rootWindow(Display* display)
{
    return DefaultRootWindow(display);
}

Rect screenRect(Display* display)
{
    return {0, 0, DisplayWidth(display, DefaultScreen(display)),
            DisplayHeight(display, DefaultScreen(display))};
}

WindowId activeWindow(Display* display)
{
    // _NET_ACTIVE_WINDOW is read through cardinalProperty, which accepts any type; its -1 for
    // "absent" becomes 0.
    const long active = cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    return active < 0 ? 0 : WindowId(active);
}

long cardinalProperty(Display* display, WindowId window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    // Exactly one format-32 item is accepted. It is masked to 32 bits because Xlib stores such
    // items in longs that may be 64 bits wide. Any other format or count gives -1.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1)
            value = long(*reinterpret_cast<const unsigned long*>(data) & 0xffffffffUL);
        XFree(data);
    }
    return value;
}

namespace {

// Builds the shape these window-manager messages take: format 32, five longs, sent to the root
// with the substructure masks, with `window` naming the subject.
void sendToRoot(Display* display, WindowId window, const char* message, std::array<long, 5> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace

void switchDesktop(Display* display, long desktop)
{
    sendToRoot(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP",
               {desktop, CurrentTime, 0, 0, 0});
}

void moveWindow(Display* display, WindowId window, int x, int y)
{
    XMoveWindow(display, window, x, y);
    XFlush(display);
}

Rect frameRect(Display* display, WindowId window)
{
    // Starts from the client area's root position and size, then grows the rectangle by
    // _NET_FRAME_EXTENTS.
    const Point origin = screenPosition(display, window);
    const Geometry size = windowGeometry(display, window);
    Rect frame{origin.x, origin.y, size.width, size.height};
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 4) {
            const auto* extents = reinterpret_cast<const unsigned long*>(data);
            // Example: a client at (100, 50) sized 400×300 with extents 2, 2, 30, 2 gives a frame
            // at (98, 20) sized 404×332. Missing or malformed extents leave the client rectangle
            // as it is.
            frame.x -= int(extents[0]);
            frame.y -= int(extents[2]);
            frame.width += int(extents[0] + extents[1]);
            frame.height += int(extents[2] + extents[3]);
        }
        XFree(data);
    }
    return frame;
}

} // namespace quillmark::testing::x11

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

typedef struct _XDisplay Display;

namespace quillmark::testing::x11 {

/// An X window's id (Xlib's Window), without Xlib's macros in the tests.
using WindowId = unsigned long;

/// The windows the window manager lists (_NET_CLIENT_LIST).
QList<WindowId> clientList(Display* display);
/// The class part of WM_CLASS, "" when unreadable.
QString windowClass(Display* display, WindowId window);
/// The panel windows the window manager lists (class "Quillmark", titled so: the floating orb
/// has a title of its own).
QList<WindowId> quillmarkWindows(Display* display);
bool isMapped(Display* display, WindowId window);
/// The window's title (WM_NAME), its size and depth.
QString windowTitle(Display* display, WindowId window);
struct Geometry {
    int width = 0;
    int height = 0;
    int depth = 0;
};
Geometry windowGeometry(Display* display, WindowId window);
/// Where the window's top-left corner is on the screen.
struct Point {
    int x = 0;
    int y = 0;
};
Point screenPosition(Display* display, WindowId window);
/// A text property of the window (UTF-8), "" when absent.
QString textProperty(Display* display, WindowId window, const char* name);
/// Asks the window manager to minimise the window (WM_CHANGE_STATE to iconic).
void minimise(Display* display, WindowId window);
/// Presses and releases Ctrl+`letter` (a lower-case ASCII letter) through XTEST, for the window
/// that has the keyboard focus.
void pressControlWith(Display* display, char letter);
/// Presses the keys named by their key symbols ("Alt_L", "space") in order through XTEST, then
/// releases them in the reverse order: a chord as a person presses it.
void pressChord(Display* display, const QStringList& keysyms);
/// Moves the pointer to (`x`, `y`) on the screen and clicks the first button through XTEST.
void click(Display* display, int x, int y);
/// The vertical centre, in window coordinates, of the lowest run of accent-blue pixels (at
/// least 20 rows) a quarter of the way across the window: the wide prominent button of a sheet.
/// -1 when none.
int lowestAccentRow(Display* display, WindowId window);
/// A digest of the window's pixels in the band of rows [`top`, `bottom`), to see when what it
/// shows there changes. 0 when the band cannot be read.
quint64 bandDigest(Display* display, WindowId window, int top, int bottom);
/// The window that has the keyboard focus.
WindowId focusedWindow(Display* display);
/// Asks the window manager to close `window`, as its close button does (_NET_CLOSE_WINDOW).
void closeThroughWindowManager(Display* display, WindowId window);
/// The root window, and the screen's extent.
WindowId rootWindow(Display* display);
struct Rect;
Rect screenRect(Display* display);
/// The window the window manager calls active (_NET_ACTIVE_WINDOW), 0 for none.
WindowId activeWindow(Display* display);
/// A cardinal property (_NET_NUMBER_OF_DESKTOPS, _NET_WM_DESKTOP ...) of `window`, -1 when
/// absent.
long cardinalProperty(Display* display, WindowId window, const char* name);
/// Switches to workspace `desktop` as a pager does (_NET_CURRENT_DESKTOP to the root).
void switchDesktop(Display* display, long desktop);
/// Moves the window to (`x`, `y`) on its parent (XMoveWindow); for a withdrawn window, which
/// the window manager leaves as it is asked.
void moveWindow(Display* display, WindowId window, int x, int y);
/// The window's frame (decorations included) on the root window.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Rect frameRect(Display* display, WindowId window);

} // namespace quillmark::testing::x11

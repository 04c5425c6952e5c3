#pragma once

#include <QList>
#include <QString>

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
/// The window that has the keyboard focus.
WindowId focusedWindow(Display* display);
/// Asks the window manager to close `window`, as its close button does (_NET_CLOSE_WINDOW).
void closeThroughWindowManager(Display* display, WindowId window);

} // namespace quillmark::testing::x11

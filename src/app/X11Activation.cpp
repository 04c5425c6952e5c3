/*
 * Brings a window forward for a launch on X11. startupIdTimestamp pulls the X server time out of a
 * startup id, and activateForLaunch puts the id on the window as a UTF-8 property, then sends the
 * _NET_ACTIVE_WINDOW request to the root window carrying that time.
 */
#include "app/X11Activation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillmark {

unsigned long startupIdTimestamp(const QString& startupId)
{
    // Anchored at the end and digits only: "x_TIME123" gives 123, while "x_TIME" or "x_TIME12a"
    // give 0. Static, so it is compiled once.
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const QRegularExpressionMatch match = time.match(startupId);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qulonglong value = match.captured(1).toULongLong(&ok);
    // X server times are 32-bit, so a larger value, or one too long to parse, gives 0 instead of
    // being truncated.
    return ok && value <= 0xffffffffULL ? static_cast<unsigned long>(value) : 0;
}

void activateForLaunch(QWindow& window, const QString& startupId)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display() || startupId.isEmpty())
        return;
    Display* display = x11->display();
    const Window id = window.winId();
    const QByteArray utf8 = startupId.toUtf8();
    // Set before the request is sent, so the id is already on the window when the request is
    // handled.
    XChangeProperty(display, id, XInternAtom(display, "_NET_STARTUP_ID", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // from an application
    event.xclient.data.l[1] = long(startupIdTimestamp(startupId));
    event.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Pushes the buffered requests to the server now instead of leaving them for Xlib's next
    // flush.
    XFlush(display);
}

} // namespace quillmark

/*
 * Runs a private Xvfb whose display number it learns from `-displayfd`, then opens its own Xlib
 * connection to it; programs started through `start` get an environment pointing at that server
 * and are kept in `m_programs` so the destructor can end them before closing the connection and
 * the server. Readiness is always checked by polling the server with `waitFor`: a root property
 * for the window manager, a frame-extents reply, the compositing selection's owner, or a screen
 * pixel. Most methods return false or 0 while `m_display` is null, which happens when the
 * constructor fails or after `killServer`. `ScopedDisplay` swaps the DISPLAY variable and restores
 * the saved value when it goes.
 */
#include "support/PrivateXServer.h"

#include "support/WaitFor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace quillmark::testing {

using namespace std::chrono_literals;

// Every failure returns early with `m_display` still null, which `isRunning` reports.
PrivateXServer::PrivateXServer(int width, int height)
    : m_server(std::make_unique<QProcess>()), m_width(width), m_height(height)
{
    // Xvfb picks a free display itself and writes its number once it accepts connections.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    // `-displayfd 1` makes Xvfb write its display number to its standard output, read below;
    // SeparateChannels keeps its error output out of that line, and the screen is created at depth
    // 24, e.g. `1280x800x24`.
    m_server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server->waitForStarted(10000))
        return;
    // Stops waiting when a line is there or the process has ended; in the latter case the line
    // read is empty and the constructor gives up.
    waitFor([&] { return m_server->canReadLine() || m_server->state() != QProcess::Running; }, 10s);
    const QByteArray number = m_server->readLine().trimmed();
    if (number.isEmpty())
        return;
    // A line "3" gives the name ":3".
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
    m_display = XOpenDisplay(m_name.toLatin1().constData());
}

QRgb PrivateXServer::screenPixel(int x, int y) const
{
    if (!m_display)
        return 0;
    XImage* image =
        XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The screen is 24-bit, so red, green and blue sit in bits 16–23, 8–15 and 0–7: pixel 0x336699
    // gives qRgb(0x33, 0x66, 0x99), with alpha 0xff.
    return qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
}

bool PrivateXServer::showBackdrop(QRgb colour)
{
    if (!m_display)
        return false;
    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from framing or moving the window.
    attributes.override_redirect = True;
    // The alpha bits are dropped so the pixel value holds the 24-bit colour only.
    attributes.background_pixel = colour & 0xffffff;
    const Window backdrop = XCreateWindow(
        m_display, DefaultRootWindow(m_display), 0, 0, unsigned(m_width), unsigned(m_height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(m_display, backdrop);
    XLowerWindow(m_display, backdrop);
    // XSync makes sure the server has processed the window requests before pixels are polled.
    XSync(m_display, False);
    // `screenPixel` always gives alpha 0xff, so the expected value is rebuilt with it, whatever
    // alpha `colour` had.
    const QRgb shown = qRgb(qRed(colour), qGreen(colour), qBlue(colour));
    return waitFor([&] { return screenPixel(m_width / 2, m_height / 2) == shown; },
                   std::chrono::seconds(5));
}

void PrivateXServer::killServer()
{
    // SIGKILL, and the wait is bounded at 5 seconds.
    m_server->kill();
    m_server->waitForFinished(5000);
    // Closing a connection to a server that is gone would end the process: it is left as it is,
    // and a leak check is told so.
#ifdef __SANITIZE_ADDRESS__
    __lsan_ignore_object(m_display);
#endif
    // With the pointer null, the destructor skips XCloseDisplay and the checked methods return
    // false or 0.
    m_display = nullptr;
}

PrivateXServer::~PrivateXServer()
{
    for (auto& program : m_programs) {
        // A stopped program must run again to take its signal.
        ::kill(pid_t(program->processId()), SIGCONT);
        // Programs end before the connection is closed and the server terminated.
        program->kill();
        program->waitForFinished(5000);
    }
    m_programs.clear();
    if (m_display)
        XCloseDisplay(m_display);
    // A polite terminate first, then a kill if the server has not ended within 5 seconds.
    m_server->terminate();
    if (!m_server->waitForFinished(5000)) {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
}

QProcessEnvironment PrivateXServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    // Forces Qt programs onto the X platform, so they use this server even when the test itself
    // runs on another platform.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

QProcess& PrivateXServer::start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    // The program's error output goes to the test's own, while its standard output stays readable
    // through the returned process.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    process->waitForStarted(10000);
    // The process lives on the heap, so the returned reference stays valid when the vector grows,
    // until the destructor.
    m_programs.push_back(std::move(process));
    return *m_programs.back();
}

bool PrivateXServer::startWindowManager(const QString& configFile)
{
    if (!m_display)
        return false;
    QStringList arguments{QStringLiteral("--sm-disable")};
    if (!configFile.isEmpty())
        arguments << QStringLiteral("--config-file") << configFile;
    m_windowManager = &start(QStringLiteral("openbox"), arguments);
    // The window manager sets this root property once it manages the screen; the poll reads one
    // window item and succeeds when exactly one comes back.
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool announced = waitFor(
        [&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &remaining, &data);
            if (data)
                XFree(data);
            return count == 1;
        },
        10s);
    // It announces itself before it has finished starting.
    return announced && syncWithWindowManager();
}

bool PrivateXServer::syncWithWindowManager()
{
    if (!m_display)
        return false;
    // A 1x1 unmapped window exists only to be asked about.
    const Window window =
        XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    const Atom extents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
    const auto answered = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data);
        if (data)
            XFree(data);
        return count == 4;
    };
    // While it starts it may not answer yet: the request is repeated.
    bool done = false;
    // At most 20 requests, each given 500 ms to be answered: about 10 seconds in all.
    for (int attempt = 0; attempt < 20 && !done; ++attempt) {
        XEvent event{};
        // The request is a client message sent to the root window with substructure masks, where
        // the window manager listens.
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
        event.xclient.format = 32;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
        done = waitFor(answered, 500ms);
    }
    // The helper window is destroyed, and the server synced, whether or not an answer came.
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
    return done;
}

qint64 PrivateXServer::windowManagerPid() const
{
    return m_windowManager ? m_windowManager->processId() : 0;
}

bool PrivateXServer::compositorRuns() const
{
    // The selection name carries the screen number: screen 0 gives "_NET_WM_CM_S0".
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, XInternAtom(m_display, selection.constData(), False)) !=
           None;
}

bool PrivateXServer::startCompositor()
{
    if (!m_display)
        return false;
    m_compositor = &start(QStringLiteral("xcompmgr"), {QStringLiteral("-n")});
    return waitFor([&] { return compositorRuns(); }, 10s);
}

bool PrivateXServer::stopCompositor()
{
    if (!m_compositor)
        return false;
    m_compositor->terminate();
    m_compositor->waitForFinished(5000);
    // Only the pointer is cleared; the process object stays in `m_programs` until the destructor.
    m_compositor = nullptr;
    return waitFor([&] { return !compositorRuns(); }, 10s);
}

// The previous value is kept so the destructor can put it back.
ScopedDisplay::ScopedDisplay(const QString& name) : m_previous(qgetenv("DISPLAY"))
{
    qputenv("DISPLAY", name.toLatin1());
}

ScopedDisplay::~ScopedDisplay()
{
    qputenv("DISPLAY", m_previous);
}

} // namespace quillmark::testing

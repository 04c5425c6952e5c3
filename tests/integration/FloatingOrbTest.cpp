// The floating orb as Quillmark shows it (orb_window_host), on an X server of the test's own
// (1280x800) with openbox, with and without a compositing manager. The pointer is driven through
// XTEST.
#include "support/PrivateXServer.h"
#include "support/WaitFor.h"
#include "ui/orb/OrbPlacement.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// The default place on this server: 1280 - 64 - 24 across, 24 down (openbox reserves nothing).
const QPoint defaultCorner(1192, 24);

/// Xfce's settings service on a session bus of the test's own, telling the desktop's icon size;
/// the orb's program is started on that bus while it lives.
class XfceIconSize : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.Xfconf")
public:
    // Remembers the bus address the test process had, so that the destructor can put it back once
    // this bus is gone.
    XfceIconSize() : m_previous(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    {
        // With --nofork the daemon stays this QProcess's own child, so kill() below ends the bus
        // itself; --print-address=1 writes the bus address to its standard output.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        waitFor([&] { return m_daemon.canReadLine(); }, 10s);
        // The address is the first line the daemon prints; waiting for a whole line first keeps a
        // partial address from being read.
        const QByteArray address = m_daemon.readLine().trimmed();
        // Processes started after this point inherit the variable, so this object must exist
        // before startOrb() for the orb's program to reach this bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // A named private connection, so the destructor can drop it by the same name.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("xfconf"));
        // Running only if both steps succeed; registerService is not tried when registerObject
        // fails. ExportAllSlots makes GetProperty a D-Bus method on the interface named by
        // Q_CLASSINFO.
        m_running = bus.registerObject(QStringLiteral("/org/xfce/Xfconf"), this,
                                       QDBusConnection::ExportAllSlots) &&
                    bus.registerService(QStringLiteral("org.xfce.Xfconf"));
    }
    // The connection is dropped and the variable restored before the daemon is killed.
    ~XfceIconSize() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("xfconf"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previous);
        m_daemon.kill();
        // Waiting makes sure the daemon has ended before the QProcess member is destroyed.
        m_daemon.waitForFinished();
    }
    bool isRunning() const { return m_running; }

    // Read on every GetProperty call, so a test that changes it mid-run changes what the next
    // query gets, as the icon-size test does with 80.
    uint size = 48;

public slots:
    // Only the desktop's icon size is answered; any other channel or property gets an empty
    // variant.
    QDBusVariant GetProperty(const QString& channel, const QString& property)
    {
        if (channel == u"xfce4-desktop" && property == u"/desktop-icons/icon-size")
            return QDBusVariant(size);
        return QDBusVariant(QVariant());
    }

private:
    QByteArray m_previous;
    QProcess m_daemon;
    bool m_running = false;
};

class FloatingOrbTest : public ::testing::Test {
protected:
    // The order matters: the display connection comes from a server that runs and has its window
    // manager, and the backdrop needs both.
    void SetUp() override
    {
        ASSERT_TRUE(x.isRunning());
        ASSERT_TRUE(x.startWindowManager());
        display = x.connection();
        // A green desktop below everything, so that what the orb lets through shows.
        ASSERT_TRUE(x.showBackdrop(green));
    }

    static constexpr QRgb green = 0xff00c800;
    // Reads what the screen shows at that root position, so compositing and shaping both show in
    // it.
    QRgb pixel(int px, int py) { return x.screenPixel(px, py); }
    /// Whether the orb at the default place shows as a disc over the desktop: its corners show
    /// the desktop, its middle does not.
    bool looksRound()
    {
        const QPoint at = defaultCorner;
        // For the default corner (1192, 24) this checks (1193, 25) and (1254, 86) for green, and
        // the centre (1224, 56) for anything else.
        return pixel(at.x() + 1, at.y() + 1) == green && pixel(at.x() + 62, at.y() + 62) == green &&
               pixel(at.x() + 32, at.y() + 32) != green;
    }

    /// Starts the orb and waits for its window's first frame.
    void startOrb()
    {
        // The settings path is the program's only argument, so storedOrigin() and storeOrigin()
        // work on the file the orb uses.
        host = &x.start(QStringLiteral(ORB_WINDOW_HOST_PATH), {settingsPath});
        // The output is gathered until the program prints "window " followed by its window id.
        ASSERT_TRUE(waitFor([&] { return readOutput().contains("window "); }, 60s))
            << "the orb never showed: " << output.toStdString();
        // Adding 7 skips the text "window ", leaving the start of the id.
        const int at = output.indexOf("window ") + 7;
        // The id runs up to the next newline and is read as a decimal number.
        orb = output.mid(at, output.indexOf('\n', at) - at).toULong();
        ASSERT_NE(orb, 0u);
        // Lets the window manager finish handling the new window before properties, position or
        // shape are checked.
        ASSERT_TRUE(x.syncWithWindowManager());
    }

    QByteArray readOutput()
    {
        // readAllStandardOutput consumes what it returns, so it is added to `output`; counts made
        // on it cover everything since the start.
        output += host->readAllStandardOutput();
        return output;
    }
    // Counts every activation since startOrb(), which is why the tests expect 1, then 2.
    int activations() { return readOutput().count("activated\n"); }

    // Xlib returns 32-bit properties as an array of longs, hence unsigned long. The result is
    // empty when the property is missing or not 32-bit, and holds at most 64 values. Used for
    // atoms, window ids and desktop numbers alike.
    std::vector<Atom> atoms(Window window, const char* property)
    {
        std::vector<Atom> result;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False,
                               AnyPropertyType, &type, &format, &count, &remaining,
                               &data) == Success &&
            data && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            result.assign(values, values + count);
        }
        if (data)
            XFree(data);
        return result;
    }
    bool hasState(const char* state)
    {
        const std::vector<Atom> states = atoms(orb, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), XInternAtom(display, state, False)) !=
               states.end();
    }

    // An EWMH request: sent to the root with these masks so that the window manager receives it,
    // with the desktop's index in data.l[0].
    void switchToDesktop(long desktop)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = DefaultRootWindow(display);
        event.xclient.message_type = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = desktop;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // Nothing else flushes here, and the caller only polls for the outcome.
        XFlush(display);
    }
    long currentDesktop()
    {
        const std::vector<Atom> current = atoms(DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
        // -1 stands for a missing property.
        return current.empty() ? -1 : long(current.front());
    }
    bool isViewable()
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, orb, &attributes);
        // IsViewable needs the window and every ancestor mapped, so a window left on another
        // desktop fails.
        return attributes.map_state == IsViewable;
    }

    /// The managed windows of the orb's program.
    int orbWindows()
    {
        int count = 0;
        // Counts the managed clients whose WM_CLASS class is orb_window_host; XGetClassHint
        // allocates both strings, so both are freed.
        for (const Atom client : atoms(DefaultRootWindow(display), "_NET_CLIENT_LIST")) {
            XClassHint hint{};
            if (XGetClassHint(display, Window(client), &hint)) {
                count += qstrcmp(hint.res_class, "orb_window_host") == 0;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        return count;
    }

    QRect orbFrame()
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, orb, &attributes);
        // Root-relative position with the window's own size.
        return {orbPosition(), QSize(attributes.width, attributes.height)};
    }

    QPoint orbPosition()
    {
        int px = 0, py = 0;
        Window child = 0;
        // Translating the window's own origin gives its place on the root however the window
        // manager reparents it.
        XTranslateCoordinates(display, orb, DefaultRootWindow(display), 0, 0, &px, &py, &child);
        return {px, py};
    }

    /// Whether the window is cut to a disc of `size`: its bounding shape leaves out every corner
    /// pixel and keeps the middle and the middle of each edge.
    bool shapedToADisc(int size = 64)
    {
        // For size 64: last is 63 and middle 32. The corners and (4, 4) must be outside, (32, 32),
        // (32, 1), (1, 32), (62, 32) and (32, 62) inside, and (64, 32) outside, beyond the width.
        const int last = size - 1, middle = size / 2;
        int count = 0, ordering = 0;
        // The bounding shape as a list of rectangles; a point is covered when any one of them
        // holds it.
        XRectangle* rectangles =
            XShapeGetRectangles(display, orb, ShapeBounding, &count, &ordering);
        const auto covers = [&](int px, int py) {
            for (int i = 0; i < count; ++i) {
                const XRectangle& r = rectangles[i];
                if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height)
                    return true;
            }
            return false;
        };
        const bool disc = !covers(0, 0) && !covers(last, 0) && !covers(0, last) &&
                          !covers(last, last) && !covers(4, 4) && covers(middle, middle) &&
                          covers(middle, 1) && covers(1, middle) && covers(last - 1, middle) &&
                          covers(middle, last - 1) && !covers(size, middle);
        if (rectangles)
            XFree(rectangles);
        return disc;
    }
    bool isShaped()
    {
        int shaped = 0, clipShaped = 0, bx = 0, by = 0, cx = 0, cy = 0;
        unsigned int bw = 0, bh = 0, cw = 0, ch = 0;
        XShapeQueryExtents(display, orb, &shaped, &bx, &by, &bw, &bh, &clipShaped, &cx, &cy, &cw,
                           &ch);
        // Only the bounding shape counts; the clip shape's flag is ignored.
        return shaped;
    }

    /// A window of the test's, mapped and focused by the window manager.
    Window focusedWindow()
    {
        // A 300x200 window at (100, 300), below the orb's corner, so clicks on the orb do not land
        // on it.
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 300,
                                                  300, 200, 0, 0, 0xffffff);
        XWMHints hints{};
        // The input hint asks the window manager to give this window the focus when it is mapped.
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(display, window, &hints);
        XMapWindow(display, window);
        XSync(display, False);
        // The wait's result is not checked here; callers assert the focus themselves.
        waitFor([&] { return focus() == window; }, 10s);
        return window;
    }
    Window focus()
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused;
    }
    Window activeWindow()
    {
        const std::vector<Atom> active = atoms(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }

    void pointerTo(int px, int py)
    {
        // Screen -1 is the current screen; the coordinates are absolute on it.
        XTestFakeMotionEvent(display, -1, px, py, CurrentTime);
        XFlush(display);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
    }
    void click(QPoint at)
    {
        // Press and release at one point, with no motion between them.
        pointerTo(at.x(), at.y());
        button(true);
        button(false);
    }

    std::optional<QPointF> storedOrigin()
    {
        // Opened anew each call, so it reads whatever the orb last wrote to the file.
        QSettings stored(settingsPath, QSettings::IniFormat);
        return orb::storedOrigin(stored.value(QStringLiteral("quillmark.orbOrigin")));
    }
    void storeOrigin(QPointF origin)
    {
        // The QSettings goes out of scope here and writes the file, so the origin is on disk
        // before the orb starts.
        QSettings stored(settingsPath, QSettings::IniFormat);
        stored.setValue(QStringLiteral("quillmark.orbOrigin"), orb::originValue(origin));
    }

    PrivateXServer x;
    Display* display = nullptr;
    QTemporaryDir folder;
    // Depends on `folder` being declared, and so constructed, above it.
    QString settingsPath = folder.filePath(QStringLiteral("Quillmark.conf"));
    QProcess* host = nullptr;
    QByteArray output;
    // 0 until startOrb() reads the id from the program's output.
    Window orb = 0;
};

TEST_F(FloatingOrbTest, TheOrbSitsAboveOnEveryWorkspaceOutOfTheTaskBarAndUnfocusable)
{
    startOrb();
    for (const char* state :
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(waitFor([&] { return hasState(state); }, 5s)) << state;
    // openbox keeps no sticky state of its own: a window on every desktop is its sticky one.
    const std::vector<Atom> supported = atoms(DefaultRootWindow(display), "_NET_SUPPORTED");
    // Checked only where the window manager lists the sticky state as supported.
    if (std::find(supported.begin(), supported.end(),
                  XInternAtom(display, "_NET_WM_STATE_STICKY", False)) != supported.end()) {
        EXPECT_TRUE(hasState("_NET_WM_STATE_STICKY"));
    }
    const std::vector<Atom> desktop = atoms(orb, "_NET_WM_DESKTOP");
    ASSERT_EQ(desktop.size(), 1u);
    // Masked to 32 bits, since a long may be wider; 0xFFFFFFFF in _NET_WM_DESKTOP means every
    // desktop.
    EXPECT_EQ(desktop.front() & 0xFFFFFFFF, 0xFFFFFFFFu) << "not on every desktop";
    switchToDesktop(2);
    EXPECT_TRUE(waitFor([&] { return currentDesktop() == 2; }, 5s));
    EXPECT_TRUE(isViewable()) << "the orb stayed behind on the first desktop";

    XWMHints* hints = XGetWMHints(display, orb);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input) << "the window manager may give the orb the focus";
    XFree(hints);
    Window owner = 0;
    EXPECT_FALSE(XGetTransientForHint(display, orb, &owner))
        << "transient for " << owner << ": minimised and raised with the panel";

    EXPECT_EQ(orbPosition(), defaultCorner);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, orb, &attributes);
    EXPECT_EQ(QSize(attributes.width, attributes.height), QSize(64, 64));
    EXPECT_TRUE(shapedToADisc()) << "without a compositing manager a square shows";
    // The program asked for the orb twice.
    EXPECT_EQ(orbWindows(), 1);

    // A pager asks to close it: it stays.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = orb;
    close.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    // Source indication 2 marks the close request as coming from a pager.
    close.xclient.data.l[1] = 2;
    // Sent to the root with the redirect mask, so it reaches the window manager as a client's
    // request would.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &close);
    XFlush(display);
    ASSERT_TRUE(x.syncWithWindowManager());
    // By a click's answer the orb's program has handled the close request sent before it.
    click(orbPosition() + QPoint(32, 32));
    EXPECT_TRUE(waitFor([&] { return activations() == 1; }, 10s));
    EXPECT_TRUE(isViewable()) << "closed";
}

TEST_F(FloatingOrbTest, UnderACompositingManagerTheOrbIsTranslucentAndRound)
{
    // Started before the orb, so the orb finds it already running.
    ASSERT_TRUE(x.startCompositor());
    startOrb();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, orb, &attributes);
    // A depth of 32 means the window got a visual with an alpha channel.
    EXPECT_EQ(attributes.depth, 32) << "no visual with an alpha channel";
    EXPECT_FALSE(isShaped()) << "shaped although a compositing manager runs";
    EXPECT_TRUE(waitFor([&] { return looksRound(); }, 10s))
        << "corner " << std::hex << pixel(defaultCorner.x() + 1, defaultCorner.y() + 1);
}

TEST_F(FloatingOrbTest, TheOrbFollowsACompositingManagerThatComesAndGoes)
{
    startOrb();
    EXPECT_TRUE(shapedToADisc());
    EXPECT_TRUE(waitFor([&] { return looksRound(); }, 10s))
        << "corner " << std::hex << pixel(defaultCorner.x() + 1, defaultCorner.y() + 1);

    // Started after the orb, it blends the orb's edge (the window has the channel for it).
    ASSERT_TRUE(x.startCompositor());
    // Once the compositing manager runs, the orb drops its bounding shape.
    EXPECT_TRUE(waitFor([&] { return !isShaped(); }, 10s))
        << "the compositing manager runs and the edge stays jagged";
    EXPECT_TRUE(waitFor([&] { return looksRound(); }, 10s))
        << "corner " << std::hex << pixel(defaultCorner.x() + 1, defaultCorner.y() + 1);

    // With the compositing manager gone the shape must come back, or the square window would show.
    ASSERT_TRUE(x.stopCompositor());
    EXPECT_TRUE(waitFor([&] { return shapedToADisc(); }, 10s))
        << "the compositing manager ended and a square shows";
    EXPECT_TRUE(waitFor([&] { return looksRound(); }, 10s))
        << "corner " << std::hex << pixel(defaultCorner.x() + 1, defaultCorner.y() + 1);
}

TEST_F(FloatingOrbTest, ADragOfOnePixelMovesTheOrbAndStoresItsOriginWhileTheFocusStays)
{
    startOrb();
    const Window focused = focusedWindow();
    ASSERT_EQ(focus(), focused);

    // The middle of the orb at its default place.
    const QPoint start = defaultCorner + QPoint(32, 32);
    pointerTo(start.x(), start.y());
    button(true);
    pointerTo(start.x() + 1, start.y());
    button(false);
    // One pixel to the right of the default corner: (1193, 24).
    const QPointF moved = defaultCorner + QPoint(1, 0);
    EXPECT_TRUE(waitFor([&] { return storedOrigin() == moved; }, 10s))
        << "stored " << storedOrigin().value_or(QPointF(-1, -1)).x();
    EXPECT_TRUE(waitFor([&] { return orbPosition() == moved.toPoint(); }, 5s));

    // A longer drag follows the pointer.
    button(true);
    // The press is where the last drag left the pointer, (start.x + 1, start.y), so the drag is
    // (-401, 300), which puts the origin at (792, 324).
    pointerTo(start.x() - 400, start.y() + 300);
    button(false);
    const QPointF farther = moved + QPointF(-401, 300);
    EXPECT_TRUE(waitFor([&] { return storedOrigin() == farther; }, 10s));
    EXPECT_TRUE(waitFor([&] { return orbPosition() == farther.toPoint(); }, 5s))
        << orbPosition().x() << "," << orbPosition().y();

    // Lets the window manager catch up before the focus is checked.
    ASSERT_TRUE(x.syncWithWindowManager());
    EXPECT_EQ(focus(), focused) << "the orb took the focus";
    EXPECT_EQ(activeWindow(), focused);
    EXPECT_EQ(activations(), 0) << "a drag opened the panel";
}

TEST_F(FloatingOrbTest, AClickActivatesStoresNothingAndLeavesTheFocus)
{
    startOrb();
    const Window focused = focusedWindow();
    ASSERT_EQ(focus(), focused);

    click(defaultCorner + QPoint(32, 32));
    EXPECT_TRUE(waitFor([&] { return activations() == 1; }, 10s));
    // By the second click's answer, anything the first had stored would be in the file.
    click(defaultCorner + QPoint(20, 40));
    EXPECT_TRUE(waitFor([&] { return activations() == 2; }, 10s));
    // Neither click stored an origin.
    EXPECT_EQ(storedOrigin(), std::nullopt);
    EXPECT_EQ(orbPosition(), defaultCorner);

    ASSERT_TRUE(x.syncWithWindowManager());
    EXPECT_EQ(focus(), focused) << "the orb took the focus";
    EXPECT_EQ(activeWindow(), focused);
}

TEST_F(FloatingOrbTest, TheOrbKeepsTheDesktopIconSizeAboutItsCentre)
{
    XfceIconSize iconSize;
    ASSERT_TRUE(iconSize.isRunning());
    startOrb();
    // 48 at the default place: 1280 - 48 - 24 = 1208 across, 24 down.
    EXPECT_EQ(orbFrame(), QRect(1208, 24, 48, 48));
    EXPECT_TRUE(shapedToADisc(48));

    iconSize.size = 80;
    // Kept about the same centre (1232, 48): an 80-pixel square round it starts at (1192, 8).
    EXPECT_TRUE(waitFor([&] { return orbFrame() == QRect(1192, 8, 80, 80); }, 10s))
        << "at " << orbFrame().x() << "," << orbFrame().y() << " " << orbFrame().width();
    EXPECT_TRUE(waitFor([&] { return shapedToADisc(80); }, 5s)) << "the shape kept the old size";
    EXPECT_EQ(storedOrigin(), std::nullopt) << "a resize is no move of the user's";
}

TEST_F(FloatingOrbTest, AStoredOriginIsUsedWhileOnAScreenAndKeptWhenOffEveryScreen)
{
    const struct {
        QPointF stored;
        QPoint shownAt;
    } cases[] = {
        {{300, 200}, {300, 200}},
        {{1250, 780}, {1250, 780}},
        // Its monitor is gone: the default place, for this run only.
        {{3000, 200}, defaultCorner},
    };
    for (const auto& c : cases) {
        // Stored before the start, so the orb reads it on its way up.
        storeOrigin(c.stored);
        startOrb();
        // A stored origin off every screen, (3000, 200) on this 1280-wide server, shows at the
        // default corner.
        EXPECT_EQ(orbPosition(), c.shownAt) << "stored " << c.stored.x() << "," << c.stored.y();
        EXPECT_EQ(storedOrigin(), c.stored) << "the stored origin was overwritten";
        host->kill();
        host->waitForFinished(5000);
        // Cleared so that the next startOrb() finds the new program's window line and not the old
        // one's.
        output.clear();
    }
}

} // namespace
} // namespace quillmark::testing

#include "FloatingOrbTest.moc"

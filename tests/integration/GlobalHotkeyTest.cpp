// The global hot key on X servers of the tests' own, with openbox as the window manager: keys
// pressed through XTest, other layouts, the window manager's own Alt+Space, a server that dies.
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "desktop/x11/X11GlobalHotkey.h"
#include "support/FakePlatform.h"
#include "support/FakeServices.h"
#include "support/ManualScheduler.h"
#include "support/PrivateXServer.h"
#include "support/WaitFor.h"
#include "support/XkbServerState.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <iterator>

// Xlib's macros clash with GoogleTest's names: it comes last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// openbox's default configuration without its own Alt+Space binding.
QString configWithoutAltSpace(const QTemporaryDir& folder)
{
    QFile in(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(in.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("<keybind key=\"A-space\">"));
    const qsizetype end = text.indexOf(QStringLiteral("</keybind>"), start);
    if (start < 0 || end < 0)
        return {};
    text.remove(start, end + qsizetype(sizeof("</keybind>")) - 1 - start);
    const QString path = folder.filePath(QStringLiteral("rc.xml"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(text.toUtf8());
    return path;
}

class GlobalHotkeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isRunning());
        const QString config = configWithoutAltSpace(folder);
        ASSERT_FALSE(config.isEmpty());
        ASSERT_TRUE(x.startWindowManager(config));
    }

    /// The key of `keysym` on the server's current keyboard (asked on a new connection: Xlib
    /// keeps the mapping it read first).
    unsigned keycode(KeySym keysym)
    {
        Display* fresh = XOpenDisplay(x.name().toLocal8Bit().constData());
        if (!fresh)
            return 0;
        const unsigned code = XKeysymToKeycode(fresh, keysym);
        XCloseDisplay(fresh);
        return code;
    }

    /// Presses the keys in order and releases them in reverse, as a person does.
    void press(std::initializer_list<KeySym> keysyms)
    {
        for (KeySym keysym : keysyms)
            XTestFakeKeyEvent(x.connection(), keycode(keysym), True, CurrentTime);
        for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
            XTestFakeKeyEvent(x.connection(), keycode(*it), False, CurrentTime);
        XSync(x.connection(), False);
    }

    /// Waits until the hot key has read every event the keys pressed so far gave it: it
    /// registers again (a round trip that brings those events in ahead of its replies) and a
    /// task queued behind its reading then runs.
    void settle(X11GlobalHotkey& hotkey, const QString& binding)
    {
        XSync(x.connection(), False);
        hotkey.registerHotkey(binding, [this] { ++toggles; });
        bool done = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { done = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&] { return done; }, 10s));
    }

    /// Whether another client may grab `keycode` with `modifiers` now (the test's connection
    /// tries, and lets go at once).
    bool grabbable(unsigned keycode, unsigned modifiers)
    {
        static bool denied = false;
        denied = false;
        XSync(x.connection(), False);
        auto* previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
            denied = denied || e->error_code == BadAccess;
            return 0;
        });
        XGrabKey(x.connection(), int(keycode), modifiers, DefaultRootWindow(x.connection()), True,
                 GrabModeAsync, GrabModeAsync);
        XSync(x.connection(), False);
        XUngrabKey(x.connection(), int(keycode), modifiers, DefaultRootWindow(x.connection()));
        XSync(x.connection(), False);
        XSetErrorHandler(previous);
        return !denied;
    }

    unsigned numLockMask() { return XkbKeysymToModifiers(x.connection(), XK_Num_Lock); }

    QTemporaryDir folder;
    PrivateXServer x;
    int toggles = 0;
};

TEST_F(GlobalHotkeyTest, EachPressTogglesOnceWhateverIsLocked)
{
    X11GlobalHotkey hotkey(x.name());
    hotkey.registerHotkey(QStringLiteral("Alt+Space"), [this] { ++toggles; });
    ASSERT_TRUE(hotkey.holdsKey());
    EXPECT_FALSE(hotkey.keyTaken());
    ASSERT_NE(numLockMask(), 0u);
    ASSERT_TRUE(XkbSetAutoRepeatRate(x.connection(), XkbUseCoreKbd, 1, 1));

    struct Case {
        const char* name;
        unsigned locked;
    } const cases[] = {
        {"nothing locked", 0},
        {"Num Lock", numLockMask()},
        {"Caps Lock", LockMask},
        {"Num Lock and Caps Lock", numLockMask() | LockMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XkbLockModifiers(x.connection(), XkbUseCoreKbd, LockMask | numLockMask(), c.locked);
        XSync(x.connection(), False);
        toggles = 0;
        press({XK_Alt_L, XK_space});
        press({XK_Alt_L, XK_space});
        settle(hotkey, QStringLiteral("Alt+Space"));
        EXPECT_EQ(toggles, 2) << "one toggle a press; the releases do nothing";

        // Space held down: the server repeats the press (every millisecond here) until the key
        // comes up; waiting for the first toggle outlasts a few repeats.
        toggles = 0;
        XTestFakeKeyEvent(x.connection(), keycode(XK_Alt_L), True, CurrentTime);
        XTestFakeKeyEvent(x.connection(), keycode(XK_space), True, CurrentTime);
        XSync(x.connection(), False);
        ASSERT_TRUE(waitFor([&] { return toggles >= 1; }, 10s));
        XTestFakeKeyEvent(x.connection(), keycode(XK_space), False, CurrentTime);
        XTestFakeKeyEvent(x.connection(), keycode(XK_Alt_L), False, CurrentTime);
        settle(hotkey, QStringLiteral("Alt+Space"));
        EXPECT_EQ(toggles, 1) << "a held key toggles once";

        // Space without Alt, and Alt+Shift+Space, are not the hot key.
        toggles = 0;
        press({XK_space});
        press({XK_Alt_L, XK_Shift_L, XK_space});
        settle(hotkey, QStringLiteral("Alt+Space"));
        EXPECT_EQ(toggles, 0);
    }
}

TEST_F(GlobalHotkeyTest, TheKeyIsFoundAgainOnANewLayoutAndInAnotherGroup)
{
    const ScopedDisplay on(x.name());
    XkbServerState keyboard;
    // Ctrl+Alt+Y: on a German layout Y sits where Z is on an American one.
    X11GlobalHotkey hotkey(x.name());
    hotkey.registerHotkey(QStringLiteral("Ctrl+Alt+Y"), [this] { ++toggles; });
    ASSERT_TRUE(hotkey.holdsKey());
    const unsigned usY = keycode(XK_y);
    EXPECT_FALSE(grabbable(usY, ControlMask | Mod1Mask));

    keyboard.setLayouts(QStringLiteral("de"));
    const unsigned deY = keycode(XK_y);
    ASSERT_NE(deY, usY);
    ASSERT_TRUE(waitFor([&] { return !grabbable(deY, ControlMask | Mod1Mask); }, 10s))
        << "grabbed where the key is now";
    EXPECT_TRUE(grabbable(usY, ControlMask | Mod1Mask)) << "and let go where it was";
    EXPECT_TRUE(hotkey.holdsKey());
    press({XK_Control_L, XK_Alt_L, XK_y});
    settle(hotkey, QStringLiteral("Ctrl+Alt+Y"));
    EXPECT_EQ(toggles, 1);

    // Two layouts, the second one locked: Alt+Space still toggles once a press.
    keyboard.setLayouts(QStringLiteral("us,de"));
    hotkey.registerHotkey(QStringLiteral("Alt+Space"), [this] { ++toggles; });
    ASSERT_TRUE(hotkey.holdsKey());
    for (int group : {1, 0}) {
        SCOPED_TRACE(group);
        keyboard.lockGroup(group);
        ASSERT_EQ(keyboard.state().lockedGroup, group);
        toggles = 0;
        press({XK_Alt_L, XK_space});
        settle(hotkey, QStringLiteral("Alt+Space"));
        EXPECT_EQ(toggles, 1);
    }
}

TEST_F(GlobalHotkeyTest, TheLockVariantsAreAllHeld)
{
    X11GlobalHotkey hotkey(x.name());
    hotkey.registerHotkey(QStringLiteral("Alt+Space"), [this] { ++toggles; });
    ASSERT_TRUE(hotkey.holdsKey());
    for (unsigned locks : {0u, unsigned(LockMask), numLockMask(), numLockMask() | LockMask})
        EXPECT_FALSE(grabbable(keycode(XK_space), Mod1Mask | locks)) << locks;
    EXPECT_TRUE(grabbable(keycode(XK_space), ControlMask | Mod1Mask)) << "not another binding";
}

TEST_F(GlobalHotkeyTest, TheServerGoingAwayIsToldOnceAndNotReadAgain)
{
    X11GlobalHotkey hotkey(x.name());
    int told = 0;
    hotkey.onHoldChange = [&] { ++told; };
    hotkey.registerHotkey(QStringLiteral("Alt+Space"), [this] { ++toggles; });
    ASSERT_TRUE(hotkey.holdsKey());
    told = 0;

    x.killServer();
    ASSERT_TRUE(waitFor([&] { return !hotkey.isConnected(); }, 10s));
    EXPECT_FALSE(hotkey.holdsKey());
    EXPECT_FALSE(hotkey.keyTaken());
    EXPECT_EQ(told, 1);

    // A dead socket stays readable: read on, the loop would never sleep. Five ticks of a
    // timer must take a handful of wake-ups, not thousands.
    int wakeUps = 0;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20ms);
    while (ticks < 5 && wakeUps < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++wakeUps;
    }
    EXPECT_LT(wakeUps, 100);

    // Registering again does no harm and holds nothing.
    hotkey.registerHotkey(QStringLiteral("Ctrl+Alt+K"), [this] { ++toggles; });
    EXPECT_FALSE(hotkey.holdsKey());
    EXPECT_EQ(toggles, 0);
}

bool grabRefused = false;

/// Whether another client holds Alt+Space: a grab of our own is refused then (and one that is
/// not is let go at once).
bool altSpaceHeldElsewhere(Display* d)
{
    grabRefused = false;
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        grabRefused = grabRefused || error->error_code == BadAccess;
        return 0;
    });
    const KeyCode space = XKeysymToKeycode(d, XK_space);
    XGrabKey(d, space, Mod1Mask, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    XUngrabKey(d, space, Mod1Mask, DefaultRootWindow(d));
    XSync(d, False);
    XSetErrorHandler(previous);
    return grabRefused;
}

/// The window manager's default configuration binds Alt+Space itself.
class TakenHotkeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isRunning());
        ASSERT_TRUE(x.startWindowManager());
        settings = std::make_unique<AppSettings>(folder.filePath(QStringLiteral("q.conf")));
        settings->setAutoListen(false);
        settings->setDidOnboard(true);
        hotkey = std::make_shared<X11GlobalHotkey>(x.name(), &scheduler);
        services.hotkey = nullptr;
        ServiceContainer container = services.container();
        container.hotkey = hotkey;
        state = std::make_unique<AppState>(container, platform.ports(), *settings, scheduler);
        scheduler.runPending();
    }

    void press(std::initializer_list<KeySym> keys)
    {
        Display* d = x.connection();
        for (KeySym k : keys)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, *k), False, CurrentTime);
        XSync(d, False);
    }
    void pressCtrlAltK() { press({XK_Control_L, XK_Alt_L, XK_k}); }

    /// Waits until the sign-in a press starts (signed out, a press toggles into it) is asked
    /// for; how many were.
    size_t signInsAfterPress()
    {
        waitFor(
            [&] {
                scheduler.runPending();
                return !services.auth->pendingSignIns.empty();
            },
            10s);
        return services.auth->pendingSignIns.size();
    }

    QTemporaryDir folder;
    PrivateXServer x;
    FakeServices services;
    FakePlatform platform{services.log};
    ManualScheduler scheduler;
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<X11GlobalHotkey> hotkey;
    std::unique_ptr<AppState> state;
};

TEST_F(TakenHotkeyTest, TheConflictIsShownAndARecordedBindingReplacesIt)
{
    const QString sentence =
        QStringLiteral("Alt+Space is used by another program \u2014 choose a shortcut in Settings");
    EXPECT_FALSE(hotkey->holdsKey());
    EXPECT_TRUE(hotkey->keyTaken());
    EXPECT_FALSE(state->hotkeyHeld());
    EXPECT_EQ(state->hotkeyConflict(), sentence);
    EXPECT_EQ(state->statusText(), sentence);
    EXPECT_EQ(state->property("statusText").toString(), sentence);

    EXPECT_EQ(state->setHotkey(QStringLiteral("Ctrl+Alt+K")), QString());
    EXPECT_TRUE(state->hotkeyHeld());
    EXPECT_EQ(state->hotkeyConflict(), QString());
    EXPECT_EQ(state->statusText(), QStringLiteral("Sign in to begin"));
    EXPECT_EQ(AppSettings(folder.filePath(QStringLiteral("q.conf"))).hotkey(),
              QStringLiteral("Ctrl+Alt+K"));

    // The new key toggles: signed out, a press starts the sign-in.
    pressCtrlAltK();
    EXPECT_EQ(signInsAfterPress(), 1u);

    // Back to Alt+Space, which the window manager still holds: the working key stays.
    EXPECT_EQ(state->setHotkey(QStringLiteral("Alt+Space")),
              QStringLiteral("Alt+Space is used by another program \u2014 Ctrl+Alt+K stays your "
                             "shortcut."));
    EXPECT_EQ(state->hotkeyText(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(state->hotkeyHeld());
}

TEST_F(TakenHotkeyTest, AKeyTheOtherProgramLetsGoIsTakenAtTheNextTry)
{
    ASSERT_TRUE(hotkey->keyTaken());
    QSignalSpy conflict(state.get(), &AppState::hotkeyConflictChanged);
    // Tries while the window manager still holds the key change nothing and say nothing.
    scheduler.advance(X11GlobalHotkey::retakeInterval);
    scheduler.runPending();
    EXPECT_TRUE(hotkey->keyTaken());
    EXPECT_EQ(conflict.count(), 0);

    // The window manager ends, and its grabs with it.
    ASSERT_EQ(::kill(pid_t(x.windowManagerPid()), SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return !altSpaceHeldElsewhere(x.connection()); }));
    EXPECT_TRUE(hotkey->keyTaken()) << "not tried again before the interval";
    scheduler.advance(X11GlobalHotkey::retakeInterval);
    scheduler.runPending();
    EXPECT_TRUE(hotkey->holdsKey());
    EXPECT_FALSE(hotkey->keyTaken());
    EXPECT_EQ(state->hotkeyConflict(), QString());
    EXPECT_EQ(state->statusText(), QStringLiteral("Sign in to begin"));
    EXPECT_GE(conflict.count(), 1);

    press({XK_Alt_L, XK_space});
    EXPECT_EQ(signInsAfterPress(), 1u) << "Alt+Space toggles now";
}

} // namespace
} // namespace quillmark::testing

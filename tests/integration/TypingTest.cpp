// Typing, key presses and pasting into a real window (a text field in another process) on the
// test X server.
#include "core/QtScheduler.h"
#include "desktop/QtClipboard.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11Focus.h"
#include "desktop/x11/XErrorTrap.h"
#include "desktop/x11/XTestKeyboard.h"
#include "support/KeyReceiverProcess.h"
#include "support/PrivateXServer.h"
#include "support/WaitFor.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// The receiving window, in a process of its own.
class Receiver : public KeyReceiverProcess {
public:
    Receiver() : KeyReceiverProcess(QStringLiteral(KEY_RECEIVER_PATH)) {}
};

/// The pause between typed characters, as in production.
void sleep(std::chrono::milliseconds pause)
{
    QThread::msleep(pause.count());
}

/// Runs a request of `injector` until it is done; returns its failure, if any.
std::optional<Failure> run(const std::function<void(TextInjecting::Done)>& request)
{
    std::optional<std::optional<Failure>> outcome;
    request([&](std::optional<Failure> failure) { outcome = std::move(failure); });
    if (!waitFor([&] { return outcome.has_value(); }, 30s))
        return Failure{QStringLiteral("the request did not end")};
    return *outcome;
}

class TypingTest : public ::testing::Test {
public:
    std::optional<Failure> type(const QString& text)
    {
        return run([&](TextInjecting::Done done) { injector.typeText(text, std::move(done)); });
    }
    std::optional<Failure> press(const QList<KeyAction>& actions)
    {
        return run(
            [&](TextInjecting::Done done) { injector.performKeys(actions, std::move(done)); });
    }
    /// Waits until a paste's clipboard has been put back.
    bool clipboardRestored()
    {
        return waitFor([&] { return !injector.isRestoringClipboard(); }, 5s);
    }

    XTestKeyboard keyboard;
    QtClipboard clipboard;
    X11Focus focus;
    QtScheduler scheduler;
    TextInjector injector{keyboard, clipboard, focus, scheduler, sleep};
};

TEST_F(TypingTest, ExactlyTheTextArrives)
{
    ASSERT_TRUE(injector.ensureAccessibilityPermission(false)) << "the test X server has XTEST";
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    const QString text =
        QStringLiteral("Hello, World! h\u00e9llo w\u00f6rld \u2713 \u65e5\u672c \U0001F44D ~`|{}");
    EXPECT_EQ(type(text), std::nullopt);
    EXPECT_EQ(receiver.waitForText(text), text);
}

TEST_F(TypingTest, KeyCombinationsActOnTheField)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    EXPECT_EQ(type(QStringLiteral("abcd")), std::nullopt);
    ASSERT_EQ(receiver.waitForText(QStringLiteral("abcd")), QStringLiteral("abcd"));
    EXPECT_EQ(press({KeyAction{QStringLiteral("left"), {}, 2},
                     KeyAction{QStringLiteral("backspace"), {}, 1}}),
              std::nullopt);
    EXPECT_EQ(receiver.waitForText(QStringLiteral("acd")), QStringLiteral("acd"))
        << "two to the left, then one back";
    EXPECT_EQ(press({KeyAction{QStringLiteral("a"), {QStringLiteral("cmd")}, 1},
                     KeyAction{QStringLiteral("delete"), {}, 1}}),
              std::nullopt);
    EXPECT_EQ(receiver.waitForText(QString()), QString()) << "select all, then delete";
}

TEST_F(TypingTest, ActionsAskedForTogetherArriveInTheirOrder)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    // Nothing waits in between, as when the gateway's events come one after the other.
    std::optional<std::optional<Failure>> last;
    injector.typeText(QStringLiteral("hello world"), nullptr);
    injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 5}}, nullptr);
    injector.typeText(QStringLiteral("there"), nullptr);
    injector.performKeys({KeyAction{QStringLiteral("home"), {}, 1}}, nullptr);
    injector.typeText(QStringLiteral("oh, "),
                      [&](std::optional<Failure> failure) { last = std::move(failure); });
    ASSERT_TRUE(waitFor([&] { return last.has_value(); }));
    EXPECT_EQ(*last, std::nullopt);
    EXPECT_EQ(receiver.waitForText(QStringLiteral("oh, hello there")),
              QStringLiteral("oh, hello there"));
}

TEST_F(TypingTest, ALongTextIsPastedAndTheClipboardComesBack)
{
    auto* before = new QMimeData;
    before->setText(QStringLiteral("what the user had"));
    before->setHtml(QStringLiteral("<b>what the user had</b>"));
    before->setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QGuiApplication::clipboard()->setMimeData(before);

    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("w%1rd ").arg(i % 10);
    ASSERT_EQ(text.size(), 500);
    EXPECT_EQ(type(text), std::nullopt);
    EXPECT_EQ(receiver.waitForText(text), text);
    ASSERT_TRUE(clipboardRestored());
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->text(), QStringLiteral("what the user had"));
    EXPECT_EQ(after->html(), QStringLiteral("<b>what the user had</b>"));
    EXPECT_EQ(after->data(QStringLiteral("image/png")), QByteArray("\x89PNG\r\n\x1a\n", 8));

    // A copy made while the paste is under way is the newer one: it stays.
    std::optional<std::optional<Failure>> outcome;
    injector.typeText(text, [&](std::optional<Failure> failure) { outcome = failure; });
    ASSERT_TRUE(injector.isRestoringClipboard()) << "the paste key is pressed";
    QGuiApplication::clipboard()->setText(QStringLiteral("copied meanwhile"));
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied meanwhile"));
}

TEST_F(TypingTest, TwoLongTextsInARowBothArrive)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's"));
    // Asked for one right after the other, as two type events.
    const QString first(250, u'a'), second(250, u'b');
    std::optional<std::optional<Failure>> last;
    injector.typeText(first, nullptr);
    injector.typeText(second, [&](std::optional<Failure> failure) { last = failure; });
    ASSERT_TRUE(waitFor([&] { return last.has_value(); }));
    EXPECT_EQ(*last, std::nullopt);
    EXPECT_EQ(receiver.waitForText(first + second), first + second);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's"));
}

/// One of Quillmark's windows, counting the keys it gets.
struct CountingWindow : QRasterWindow {
    QList<int> keys;
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

TEST_F(TypingTest, KeyPressesStopWhenQuillmarksWindowComesToTheFront)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    CountingWindow own;
    own.resize(300, 60);
    own.show();
    ASSERT_TRUE(waitFor([&] { return own.isExposed(); }, 5s));
    own.requestActivate();
    ASSERT_TRUE(waitFor([&] { return own.isActive() && focus.ownWindowIsActive(); }, 5s));
    // The user goes back to the text field.
    ASSERT_TRUE(focus.activateLastExternal());
    ASSERT_TRUE(waitFor([&] { return focus.otherWindowIsActive(); }, 5s));

    std::optional<std::optional<Failure>> outcome;
    injector.performKeys({KeyAction{QStringLiteral("a"), {}, TextInjector::maxRepeatCount}},
                         [&](std::optional<Failure> failure) { outcome = failure; });
    ASSERT_TRUE(receiver.waitForLength(10, 10s)) << "the presses have begun";
    // The user clicks into Quillmark's window.
    own.requestActivate();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 10s));
    EXPECT_EQ(*outcome, Failure{TextInjector::focusMovedText()});

    // Once a key pressed now has reached Quillmark's window, so has every earlier one.
    ASSERT_TRUE(waitFor([&] { return own.isActive() && focus.ownWindowIsActive(); }, 5s));
    keyboard.pressKey(XK_z, KeyModifier::none);
    ASSERT_TRUE(waitFor([&] { return own.keys.contains(Qt::Key_Z); }, 5s));
    EXPECT_EQ(own.keys, QList<int>{Qt::Key_Z}) << "none of the agent's presses reached it";
}

TEST_F(TypingTest, WhatWasQueuedForAWindowDoesNotFollowTheUserIntoAnother)
{
    Receiver first;
    ASSERT_TRUE(first.waitUntilReady());
    QStringList outcomes;
    const auto record = [&](std::optional<Failure> failure) {
        outcomes.append(failure ? failure->description : QStringLiteral("done"));
    };
    injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, TextInjector::maxRepeatCount}},
                         record);
    injector.typeText(QStringLiteral("meant for the first"), record);
    ASSERT_TRUE(waitFor([&] { return first.keysyms().contains(XK_BackSpace); }, 10s))
        << "the presses have begun";
    // Another window opens in front and gets the keys.
    Receiver second;
    ASSERT_TRUE(second.waitUntilReady());
    ASSERT_TRUE(waitFor([&] { return injector.isIdle(); }, 10s));
    EXPECT_EQ(outcomes, QStringList(2, TextInjector::focusMovedText()));
    // A press already under way as the window changed may land there; the text does not.
    EXPECT_EQ(second.keysyms().count(XK_BackSpace), second.keysyms().size());
    EXPECT_EQ(second.text(), QString());
}

TEST_F(TypingTest, AGermanLayoutTypesCorrectly)
{
    QProcess::execute(QStringLiteral("setxkbmap"),
                      {QStringLiteral("-layout"), QStringLiteral("de")});
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    // z and y swap places, umlauts have keys of their own, @ and the euro sign need AltGr.
    const QString text = QStringLiteral("zy äöü ß @€ Zy");
    EXPECT_EQ(type(text), std::nullopt);
    const QString arrived = receiver.waitForText(text);
    QProcess::execute(QStringLiteral("setxkbmap"),
                      {QStringLiteral("-layout"), QStringLiteral("us")});
    EXPECT_EQ(arrived, text);
}

int quillmarkctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUILLMARKCTL_PATH), arguments);
    // The test process serves its clipboard while it waits.
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 30s);
    return process.exitCode();
}

/// Takes `modes` back from the program that serves them for an ended quillmarkctl, and waits
/// until it has ended (its windows go with it), as it does once it serves nothing.
bool endSelectionHelpers(const QList<QClipboard::Mode>& modes)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    QClipboard* ours = QGuiApplication::clipboard();
    const auto atom = [&](QClipboard::Mode mode) {
        return mode == QClipboard::Selection ? XA_PRIMARY
                                             : XInternAtom(display, "CLIPBOARD", False);
    };
    std::vector<Window> helpers;
    for (const QClipboard::Mode mode : modes) {
        const bool owned =
            mode == QClipboard::Selection ? ours->ownsSelection() : ours->ownsClipboard();
        if (!owned)
            helpers.push_back(XGetSelectionOwner(display, atom(mode)));
    }
    // Qt asks for a selection with the time of the last event it saw, which may be older than
    // the helper's request, and then the server ignores it. A property change on the root window
    // is an event every client sees, with the server's time.
    const Window root = DefaultRootWindow(display);
    const Atom clock = XInternAtom(display, "QUILLMARK_TEST_CLOCK", False);
    const bool taken = waitFor(
        [&] {
            const long tick = 0;
            XChangeProperty(display, root, clock, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&tick), 1);
            XSync(display, False);
            QCoreApplication::processEvents();
            bool all = true;
            for (const QClipboard::Mode mode : modes) {
                if (std::find(helpers.begin(), helpers.end(),
                              XGetSelectionOwner(display, atom(mode))) != helpers.end()) {
                    ours->setText(QStringLiteral("taken back"), mode);
                    all = false;
                }
            }
            return all;
        },
        10s);
    const bool ended =
        taken && waitFor(
                     [&] {
                         const XErrorTrap gone(display);
                         return std::all_of(helpers.begin(), helpers.end(), [&](Window helper) {
                             XWindowAttributes attributes;
                             return helper == None ||
                                    !XGetWindowAttributes(display, helper, &attributes);
                         });
                     },
                     10s);
    XDeleteProperty(display, root, clock);
    XCloseDisplay(display);
    return ended;
}

/// Ends the helpers when it goes, also when the test stopped early.
struct SelectionHelpersEnd {
    QList<QClipboard::Mode> modes;
    ~SelectionHelpersEnd() { endSelectionHelpers(modes); }
};

TEST_F(TypingTest, QuillmarkctlTypesPressesAndKeepsTheClipboard)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    EXPECT_EQ(quillmarkctl({QStringLiteral("type"), QStringLiteral("déjà vu ✓")}), 0);
    EXPECT_EQ(receiver.waitForText(QStringLiteral("déjà vu ✓")), QStringLiteral("déjà vu ✓"));
    EXPECT_EQ(quillmarkctl(
                  {QStringLiteral("keys"), QStringLiteral("cmd+a"), QStringLiteral("backspace")}),
              0);
    EXPECT_EQ(receiver.waitForText(QString()), QString());
    EXPECT_EQ(quillmarkctl({QStringLiteral("keys"), QStringLiteral("hyper+f99")}), 2);

    // A paste from a script: the user's clipboard is still there after quillmarkctl has exited.
    const SelectionHelpersEnd helpers{{QClipboard::Clipboard}};
    auto* before = new QMimeData;
    before->setText(QStringLiteral("kept"));
    before->setHtml(QStringLiteral("<i>kept</i>"));
    QGuiApplication::clipboard()->setMimeData(before);
    const QString text(260, u'q');
    EXPECT_EQ(quillmarkctl({QStringLiteral("type"), text}), 0);
    EXPECT_EQ(receiver.waitForText(text), text);
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard()) << "a helper serves it now";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->html(), QStringLiteral("<i>kept</i>"));
    EXPECT_TRUE(endSelectionHelpers({QClipboard::Clipboard}))
        << "the helper ends once another program takes the clipboard";
}

TEST_F(TypingTest, QuillmarkctlKeepsThePrimarySelectionAfterATerminalPaste)
{
    const SelectionHelpersEnd helpers{{QClipboard::Clipboard, QClipboard::Selection}};
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("typed.txt"));
    QGuiApplication::clipboard()->setText(QStringLiteral("copied"), QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);
    QProcess terminal;
    terminal.start(QStringLiteral("xterm"),
                   {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty raw -echo; cat > '%1'").arg(file)});
    ASSERT_TRUE(terminal.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return focus.activeWindowClass() == u"XTerm"; }, 10s));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(file); }, 10s)) << "the shell runs";

    const QString text(260, u'q');
    EXPECT_EQ(quillmarkctl({QStringLiteral("type"), text}), 0);
    QFile typed(file);
    EXPECT_TRUE(waitFor(
        [&] {
            typed.open(QIODevice::ReadOnly);
            const bool all = typed.readAll() == text.toUtf8();
            typed.close();
            return all;
        },
        10s));
    terminal.kill();
    terminal.waitForFinished();
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsSelection()) << "a helper serves it now";
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection),
              QStringLiteral("selected"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("copied"));
    EXPECT_TRUE(endSelectionHelpers({QClipboard::Clipboard, QClipboard::Selection}))
        << "it ends once other programs have taken both";
}

TEST_F(TypingTest, QuillmarkctlEndedBySignalMidRequestSaysSoAndEndsByThatSignal)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    // A key of its own each round, so that the presses seen are this round's.
    for (const char key : {'a', 'b', 'c'}) {
        SCOPED_TRACE(key);
        QProcess ctl;
        ctl.start(QStringLiteral(QUILLMARKCTL_PATH),
                  {QStringLiteral("keys"), QStringLiteral("%1*500").arg(QLatin1Char(key))});
        ASSERT_TRUE(waitFor([&] { return receiver.keysyms().contains(quint32(key)); }, 10s))
            << "presses arrive";
        ::kill(pid_t(ctl.processId()), SIGTERM);
        ASSERT_TRUE(waitFor([&] { return ctl.state() == QProcess::NotRunning; }, 10s));
        EXPECT_EQ(ctl.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(ctl.exitCode(), SIGTERM) << "not a crash of its own";
        EXPECT_EQ(ctl.readAllStandardError().trimmed(),
                  QByteArray("quillmarkctl: stopped before everything was typed"));
        EXPECT_LT(receiver.keysyms().count(quint32(key)), 500) << "the presses stopped";
    }
}

TEST_F(TypingTest, TheUsersWindowIsBroughtBackBeforeTyping)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    waitFor([&] { return focus.lastExternalWindow() != 0 || (focus.activeWindow(), false); }, 2s);
    // One of Quillmark's own windows takes the focus.
    QRasterWindow own;
    own.resize(200, 100);
    own.show();
    ASSERT_TRUE(waitFor([&] { return own.isExposed(); }, 5s));
    own.requestActivate();
    ASSERT_TRUE(waitFor([&] { return own.isActive() && focus.ownWindowIsActive(); }, 5s));
    EXPECT_EQ(type(QStringLiteral("back")), std::nullopt);
    EXPECT_EQ(receiver.waitForText(QStringLiteral("back")), QStringLiteral("back"));
}

/// Lets a stopped window manager run again, from a thread of its own: while it is stopped in a
/// grab of the server, the main thread cannot get an answer from the server.
struct Resume {
    ~Resume()
    {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

/// A top-level window of this process on another X server, as Quillmark's own windows are: it
/// carries this process's id.
class OwnWindow {
public:
    explicit OwnWindow(Display* display) : m_display(display)
    {
        const Window root = DefaultRootWindow(display);
        m_window = XCreateSimpleWindow(display, root, 100, 100, 300, 100, 0, 0, 0xffffff);
        const unsigned long pid = static_cast<unsigned long>(QCoreApplication::applicationPid());
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(display, m_window, &hints);
        XMapWindow(display, m_window);
        XFlush(display);
    }
    ~OwnWindow()
    {
        XDestroyWindow(m_display, m_window);
        XFlush(m_display);
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    /// Asks the window manager to activate it.
    void activate()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
    }

    Window id() const { return m_window; }

private:
    Display* m_display;
    Window m_window;
};

/// The user's window (a text field in another process) and one of Quillmark's, on an X server
/// of the test's own whose window manager the test may stop.
class SlowWindowManagerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(x.isRunning());
        ASSERT_TRUE(x.startWindowManager());
        receiver = std::make_unique<KeyReceiverProcess>(QStringLiteral(KEY_RECEIVER_PATH),
                                                        QStringList(), x.environment());
        ASSERT_TRUE(receiver->waitUntilReady());
        {
            const ScopedDisplay on(x.name());
            keyboard = std::make_unique<XTestKeyboard>();
            focus = std::make_unique<X11Focus>();
        }
        injector = std::make_unique<TextInjector>(*keyboard, clipboard, *focus, scheduler, sleep);
        ASSERT_TRUE(waitFor([&] { return focus->lastExternalWindow() != 0; }, 5s));
        own = std::make_unique<OwnWindow>(x.connection());
        own->activate();
        ASSERT_TRUE(waitFor([&] { return focus->ownWindowIsActive(); }, 5s));
        ASSERT_TRUE(x.syncWithWindowManager());
    }

    /// Stops the window manager; it runs again after `pause`, or when the returned object is
    /// destroyed, whichever comes first.
    std::shared_ptr<void> stopWindowManager(std::chrono::milliseconds pause)
    {
        const auto windowManager = pid_t(x.windowManagerPid());
        if (::kill(windowManager, SIGSTOP) != 0)
            return nullptr;
        auto resume = std::make_shared<Resume>();
        resume->thread = std::thread([windowManager, pause, state = resume.get()] {
            std::unique_lock lock(state->mutex);
            state->wake.wait_for(lock, pause, [state] { return state->done; });
            ::kill(windowManager, SIGCONT);
        });
        return resume;
    }

    std::optional<Failure> type(const QString& text)
    {
        return run([&](TextInjecting::Done done) { injector->typeText(text, std::move(done)); });
    }

    PrivateXServer x;
    std::unique_ptr<KeyReceiverProcess> receiver;
    std::unique_ptr<XTestKeyboard> keyboard;
    std::unique_ptr<X11Focus> focus;
    QtClipboard clipboard;
    QtScheduler scheduler;
    std::unique_ptr<TextInjector> injector;
    std::unique_ptr<OwnWindow> own;
};

TEST_F(SlowWindowManagerTest, TheTextWaitsForTheWindowManagersAnswer)
{
    // The window manager is busy for half a second when the text comes.
    const auto busy = stopWindowManager(500ms);
    ASSERT_TRUE(busy);
    const std::optional<Failure> failure = type(QStringLiteral("back"));
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(receiver->waitForText(QStringLiteral("back")), QStringLiteral("back"));
}

TEST_F(SlowWindowManagerTest, ATextTheWindowManagerNeverLetsThroughIsNotTyped)
{
    // It answers only after the text was given up on (it is made to run again at the latest
    // after 10 s, so that the test cannot hang).
    auto busy = stopWindowManager(10s);
    ASSERT_TRUE(busy);
    const std::optional<Failure> failure = type(QStringLiteral("lost"));
    busy.reset();
    EXPECT_EQ(failure, Failure{TextInjector::targetDidNotReturnText()});

    // The window manager catches up and brings the user's window back: nothing is typed late,
    // and the next text goes where it belongs.
    ASSERT_TRUE(waitFor([&] { return !focus->ownWindowIsActive(); }, 5s));
    EXPECT_EQ(type(QStringLiteral("next")), std::nullopt);
    EXPECT_EQ(receiver->waitForText(QStringLiteral("next")), QStringLiteral("next"));
}

TEST_F(SlowWindowManagerTest, AMomentWithoutAnActiveWindowIsNotTakenForNoWindowManager)
{
    // Between two windows the window manager clears the active window for a moment; the input
    // focus is still in Quillmark's window.
    auto busy = stopWindowManager(10s);
    ASSERT_TRUE(busy);
    Display* display = x.connection();
    XDeleteProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
    XSync(display, False);
    EXPECT_TRUE(focus->ownWindowIsActive()) << "keys would reach Quillmark";
    EXPECT_FALSE(focus->otherWindowIsActive());

    // Bringing the user's window back is left to the window manager: the focus is not moved
    // behind its back.
    ASSERT_TRUE(focus->activateLastExternal());
    Window focused = None;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    EXPECT_EQ(focused, own->id());
}

TEST_F(TypingTest, ALongTextReachesATerminalWithoutAClipboardKey)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("typed.txt"));
    QGuiApplication::clipboard()->setText(QStringLiteral("copied"), QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);
    QProcess terminal;
    terminal.start(QStringLiteral("xterm"),
                   {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty raw -echo; cat > '%1'").arg(file)});
    ASSERT_TRUE(terminal.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return focus.activeWindowClass() == u"XTerm"; }, 10s));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(file); }, 10s)) << "the shell runs";

    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("line%1 ").arg(i % 10);
    ASSERT_GE(text.size(), TextInjector::pasteThreshold);
    EXPECT_EQ(type(text), std::nullopt);
    QFile typed(file);
    const bool arrived = waitFor(
        [&] {
            typed.open(QIODevice::ReadOnly);
            const bool all = typed.readAll() == text.toUtf8();
            typed.close();
            return all;
        },
        10s);
    ASSERT_TRUE(clipboardRestored());
    terminal.kill();
    terminal.waitForFinished();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("selected"))
        << "the primary selection comes back";
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("copied"));
}

/// Whether spare keycodes are recorded as lent on the server of `display`.
bool anyKeycodeLent(Display* display)
{
    const Atom record = XInternAtom(display, "_QUILLMARK_LENT_KEYCODES", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), record, 0, 1024, False, AnyPropertyType,
                       &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    return items > 0;
}

// Whether the process has taken its first quit signal: the handler arms a watchdog on SIGALRM.
bool hasArmedItsWatchdog(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGALRM - 1)) & 1;
    }
    return false;
}

TEST(QuillmarkctlSignalTest, ASignalEndsItWhileTheXServerDoesNotAnswer)
{
    const struct {
        const char* what;
        std::vector<int> sent;
        bool serverDies;
        int endsBy;
    } cases[] = {
        {"one signal: the clean-up is given a few seconds", {SIGTERM}, false, SIGTERM},
        {"a second signal ends it at once", {SIGHUP, SIGTERM}, false, SIGTERM},
        {"the connection breaks during the clean-up", {SIGINT}, true, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateXServer x;
        ASSERT_TRUE(x.isRunning());
        ASSERT_TRUE(x.startWindowManager());
        // A stopped window: quillmarkctl binds spare keycodes for it and waits for it.
        KeyReceiverProcess receiver(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral(GTK_KEY_RECEIVER_PATH)}, x.environment());
        ASSERT_TRUE(receiver.waitUntilReady());
        ::kill(pid_t(receiver.processId()), SIGSTOP);
        QString text;
        for (char16_t ch = u'\u4e00'; ch < u'\u4e00' + 40; ++ch)
            text += QChar(ch);
        QProcess process;
        process.setProcessEnvironment(x.environment());
        process.start(QStringLiteral(QUILLMARKCTL_PATH), {QStringLiteral("type"), text});
        ASSERT_TRUE(waitFor([&] { return anyKeycodeLent(x.connection()); }, 10s));

        // The X server stops answering; the process is asked to end.
        const auto server = pid_t(x.serverPid());
        ::kill(server, SIGSTOP);
        for (size_t i = 0; i < c.sent.size(); ++i) {
            ::kill(pid_t(process.processId()), c.sent[i]);
            if (i + 1 < c.sent.size()) {
                ASSERT_TRUE(waitFor([&] { return hasArmedItsWatchdog(process.processId()); }, 10s))
                    << "the next signal comes once the first was taken";
            }
        }
        if (c.serverDies) {
            x.killServer();
        }
        const bool ended = waitFor([&] { return process.state() == QProcess::NotRunning; }, 15s);
        if (!c.serverDies)
            ::kill(server, SIGCONT);
        ::kill(pid_t(receiver.processId()), SIGCONT);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), c.endsBy) << "ended by the signal";
    }
}

} // namespace
} // namespace quillmark::testing

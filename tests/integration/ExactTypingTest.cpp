// Exact text into real Qt and GTK text fields on the test X server, whatever the layouts, the
// active group and Caps Lock, with characters off the layout typed on spare keycodes, and with
// receivers that fall behind.
#include "core/QtScheduler.h"
#include "desktop/QtClipboard.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11Focus.h"
#include "desktop/x11/XTestKeyboard.h"
#include "support/KeyReceiverProcess.h"
#include "support/WaitFor.h"
#include "support/XkbServerState.h"

#include <QProcess>
#include <QThread>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

enum class Toolkit { qt, gtk };

const char* name(Toolkit toolkit)
{
    return toolkit == Toolkit::qt ? "Qt" : "GTK";
}

struct ReceiverOptions {
    bool multiline = false;
    /// GTK only: the main loop is busy this long once the first character has arrived.
    double busySeconds = 0;
};

/// A text field of the toolkit, in a process of its own.
class Receiver : public KeyReceiverProcess {
public:
    explicit Receiver(Toolkit toolkit, ReceiverOptions options = {})
        : KeyReceiverProcess(program(toolkit), arguments(toolkit, options))
    {
    }

private:
    static QString program(Toolkit toolkit)
    {
        return toolkit == Toolkit::qt ? QStringLiteral(KEY_RECEIVER_PATH)
                                      : QStringLiteral("/usr/bin/python3");
    }
    static QStringList arguments(Toolkit toolkit, ReceiverOptions options)
    {
        QStringList arguments;
        if (toolkit == Toolkit::gtk)
            arguments << QStringLiteral(GTK_KEY_RECEIVER_PATH);
        if (options.multiline)
            arguments << QStringLiteral("--multiline");
        if (toolkit == Toolkit::gtk && options.busySeconds > 0)
            arguments << QStringLiteral("--busy-after-first-change")
                      << QString::number(options.busySeconds);
        return arguments;
    }
};

// 80 characters with accents, check marks, CJK and an emoji: more than half of them off the
// "us" layout.
const QString offLayoutText = QStringLiteral(
    "Grüße aus Köln ✓ déjà vu, naïve café — 日本語のテキスト 👍 señor Øre ✓ 終わり crème brûlée!");

/// Runs quillmarkctl to its end; its exit code, and in `errors` what it said on stderr.
int quillmarkctl(const QStringList& arguments, QString* errors = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(QUILLMARKCTL_PATH), arguments);
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 30s);
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode();
}

/// `count` CJK characters from `first`, none of them on a layout, all different.
QString distinctCjk(int count, char16_t first = u'\u4e00')
{
    QString text;
    for (char16_t c = first; c < first + count; ++c)
        text += QChar(c);
    return text;
}

/// How many characters quillmarkctl said it could not type (0 when it said nothing of it).
int untypedCount(const QString& errors)
{
    const qsizetype at = errors.indexOf(QStringLiteral(" of the characters"));
    return at > 0 ? errors.left(at).section(u' ', -1).toInt() : 0;
}

class ExactTypingTest : public ::testing::Test {
public:
    // Declared first, so it goes last: the server is put back after the keyboard is gone.
    XkbServerState server;
    XTestKeyboard keyboard;
    QtClipboard clipboard;
    X11Focus focus;
    QtScheduler scheduler;
    TextInjector injector{keyboard, clipboard, focus, scheduler,
                          [](std::chrono::milliseconds pause) { QThread::msleep(pause.count()); }};

    /// Waits until no spare keycode is lent any more.
    bool waitUntilTheMapIsPutBack(const QString& before)
    {
        return waitFor([&] { return server.keymapText() == before; }, 10s);
    }
};

TEST_F(ExactTypingTest, TheTextArrivesWhateverTheGroupAndCapsLock)
{
    ASSERT_TRUE(keyboard.isAvailable());
    const struct {
        const char* layouts;
        int group;
        bool capsLock;
        QString text;
    } cases[] = {
        // German active: z and y swap places, umlauts have keys, @ and € need AltGr.
        {"us,de", 1, false, QStringLiteral("yz Zy äöü ß @€ {[]} 2*3+4/5-6.7=89 0")},
        // Cyrillic active: Latin text comes from the other group, Cyrillic from this one.
        {"us,ru", 1, false, QStringLiteral("Hello, yz! Привет, мир 1*2+3/4-5.6 7890")},
        {"us", 0, false, QStringLiteral("12*34+56/78-90.5 = x")},
        {"us", 0, true, QStringLiteral("abc ABC 123 é É! *+/-. 4567890")},
        // ß gives a capital on its own level with Caps Lock on.
        {"us,de", 1, true, QStringLiteral("yz YZ äÄ ß @ 42 *+/-. 13579")},
        // Small letters on AltGr levels that keep Caps Lock for the client to apply; capitals
        // that only a spare keycode has.
        {"de", 0, true, QStringLiteral("fđ wſ mµ kĸ Đ Ʃ ǆ")},
    };
    for (const Toolkit toolkit : {Toolkit::qt, Toolkit::gtk}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                QStringLiteral("%1, %2, group %3, Caps Lock %4")
                    .arg(QString::fromLatin1(name(toolkit)), QString::fromLatin1(c.layouts))
                    .arg(c.group)
                    .arg(c.capsLock ? u"on" : u"off")
                    .toStdString());
            server.setLayouts(QString::fromLatin1(c.layouts));
            server.lockGroup(c.group);
            server.setCapsLock(c.capsLock);
            const XkbServerState::State before = server.state();
            Receiver receiver(toolkit);
            ASSERT_TRUE(receiver.waitUntilReady());
            injector.typeText(c.text, nullptr);
            EXPECT_EQ(receiver.waitForText(c.text), c.text);
            // A keypad key would reach a terminal in application keypad mode as an escape
            // sequence, not as its character.
            for (const quint32 keysym : receiver.keysyms())
                EXPECT_FALSE(keysym >= XK_KP_Space && keysym <= XK_KP_Equal) << std::hex << keysym;
            EXPECT_TRUE(waitFor([&] { return server.state() == before; }, 5s))
                << "the group and the locks are put back";
        }
    }
}

TEST_F(ExactTypingTest, TypingAndKeysLeaveTheLocksAlone)
{
    // Caps Lock on and the second group locked: each key on the active group is pressed with the
    // locks as they are, with no lock changed and put back around it (every client would be told
    // each time, and the Caps Lock light would flicker).
    server.setLayouts(QStringLiteral("us,de"));
    server.lockGroup(1);
    server.setCapsLock(true);
    Receiver receiver(Toolkit::qt);
    ASSERT_TRUE(receiver.waitUntilReady());
    server.watchLocks();
    int done = 0;
    injector.typeText(QStringLiteral("Abc 123"), [&](auto) { ++done; });
    injector.performKeys({{QStringLiteral("left"), {}, 3}, {QStringLiteral("backspace"), {}, 2}},
                         [&](auto) { ++done; });
    ASSERT_TRUE(waitFor([&] { return done == 2; }, 10s));
    EXPECT_EQ(receiver.waitForText(QStringLiteral("Ab123")), QStringLiteral("Ab123"));
    EXPECT_EQ(server.lockChanges(), 0);
}

TEST_F(ExactTypingTest, KeysThatAnotherKeyboardLendsAreNotTakenForTheLayout)
{
    Receiver receiver(Toolkit::qt);
    ASSERT_TRUE(receiver.waitUntilReady());
    // Another Quillmark keyboard has lent a keycode to é, which it may give back any moment.
    ASSERT_NE(server.lend(XK_eacute), 0u);
    // (A first text makes sure that this keyboard has seen the change of the map.)
    injector.typeText(QStringLiteral("x"), nullptr);
    injector.typeText(QStringLiteral("é"), nullptr);
    EXPECT_EQ(keyboard.lentKeycodes(), 1) << "a key of its own";
    server.giveBack();
    EXPECT_EQ(receiver.waitForText(QStringLiteral("xé")), QStringLiteral("xé"));
}

TEST_F(ExactTypingTest, ALineBreakIsOneReturnHoweverItIsWritten)
{
    const QString text = QStringLiteral("one\r\ntwo\nthree\rfour");
    const QString lines = QStringLiteral("one\ntwo\nthree\nfour");
    for (const Toolkit toolkit : {Toolkit::qt, Toolkit::gtk}) {
        SCOPED_TRACE(name(toolkit));
        Receiver receiver(toolkit, {.multiline = true});
        ASSERT_TRUE(receiver.waitUntilReady());
        injector.typeText(text, nullptr);
        EXPECT_EQ(receiver.waitForText(lines), lines);
    }
}

TEST_F(ExactTypingTest, TheKeyboardMapIsPutBackAsItWas)
{
    const QString before = server.keymapText();
    ASSERT_FALSE(before.isEmpty());
    Receiver receiver(Toolkit::qt);
    ASSERT_TRUE(receiver.waitUntilReady());
    injector.typeText(offLayoutText, nullptr);
    EXPECT_EQ(receiver.waitForText(offLayoutText), offLayoutText);
    EXPECT_TRUE(waitUntilTheMapIsPutBack(before));
}

TEST_F(ExactTypingTest, BindingsOfOtherClientsAreLeftAlone)
{
    Receiver receiver(Toolkit::qt);
    ASSERT_TRUE(receiver.waitUntilReady());
    injector.typeText(QStringLiteral("é"), nullptr);
    ASSERT_EQ(receiver.waitForText(QStringLiteral("é")), QStringLiteral("é"));

    // Another client binds every free keycode but one meanwhile.
    std::vector<unsigned> free = server.freeKeycodes();
    ASSERT_GT(free.size(), 2u);
    const std::vector<unsigned> theirs(free.begin() + 1, free.end());
    auto theirKeysym = [](size_t i) { return 0x01002460ul + i; }; // ①, ②, ...
    for (size_t i = 0; i < theirs.size(); ++i)
        server.bind(theirs[i], theirKeysym(i));

    const QString text = QStringLiteral("é ü ✓ 日 ü ✓ 日 ñ");
    injector.typeText(text, nullptr);
    EXPECT_EQ(receiver.waitForText(QStringLiteral("é") + text), QStringLiteral("é") + text)
        << "one spare keycode serves them all, in turn";

    // And it binds one of ours while we still hold it.
    injector.typeText(QStringLiteral("ß"), nullptr);
    const unsigned held = server.keycodeOf(0xdf);
    ASSERT_NE(held, 0u) << "ß is not on the us layout: a spare holds it now";
    server.bind(held, 0x01002400ul);
    EXPECT_TRUE(receiver.waitForLength(QStringLiteral("é").size() + text.size() + 1, 10s));
    // Ours go once the field has handled its keys.
    EXPECT_TRUE(waitFor([&] { return keyboard.lentKeycodes() == 0; }, 10s));

    for (size_t i = 0; i < theirs.size(); ++i)
        EXPECT_EQ(server.keysymAt(theirs[i]), theirKeysym(i)) << "keycode " << theirs[i];
    EXPECT_EQ(server.keysymAt(held), 0x01002400ul) << "keycode " << held;
}

TEST_F(ExactTypingTest, CharactersThatFindNoKeyFailTheRequest)
{
    Receiver receiver(Toolkit::qt);
    ASSERT_TRUE(receiver.waitUntilReady());
    // Another client holds every free keycode.
    const std::vector<unsigned> free = server.freeKeycodes();
    ASSERT_FALSE(free.empty());
    for (size_t i = 0; i < free.size(); ++i)
        server.bind(free[i], 0x01002460ul + i);

    std::optional<std::optional<Failure>> result;
    injector.typeText(QStringLiteral("é ok ✓"),
                      [&](std::optional<Failure> failure) { result = std::move(failure); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 10s));
    ASSERT_TRUE(result->has_value()) << "the request fails";
    EXPECT_EQ((*result)->description,
              TextInjector::untypedText({2, 0, XTestKeyboard::noFreeKeycodeText()}));
    EXPECT_EQ(receiver.waitForText(QStringLiteral(" ok ")), QStringLiteral(" ok "))
        << "the rest is typed";

    // quillmarkctl says whether anything was typed, and that the keys may be another
    // Quillmark's.
    const struct {
        QString text;
        QString says;
    } runs[] = {
        {QStringLiteral("✓"), QStringLiteral("nothing was typed: ")},
        {QStringLiteral("ok ✓"), QStringLiteral("not typed in full: ")},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.text.toStdString());
        QString errors;
        EXPECT_EQ(quillmarkctl({QStringLiteral("type"), run.text}, &errors), 1);
        EXPECT_TRUE(errors.contains(run.says)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("or another Quillmark")))
            << errors.toStdString();
    }
}

TEST_F(ExactTypingTest, MoreCharactersOffTheLayoutThanSpareKeycodesIntoABusyReceiver)
{
    // Forty-odd different characters, each twice: more than there are spare keycodes.
    QString text;
    for (char16_t c = u'\u4e00'; c < u'\u4e00' + 44; ++c)
        text += QChar(c);
    text += text;
    for (const Toolkit toolkit : {Toolkit::gtk, Toolkit::qt}) {
        SCOPED_TRACE(name(toolkit));
        Receiver receiver(toolkit, {.busySeconds = 1});
        ASSERT_TRUE(receiver.waitUntilReady());
        injector.typeText(text, nullptr);
        EXPECT_EQ(receiver.waitForText(text), text);
    }
}

TEST_F(ExactTypingTest, TheMapIsReadOncePerChangeAndEveryEventIsHandled)
{
    Receiver receiver(Toolkit::qt);
    ASSERT_TRUE(receiver.waitUntilReady());
    const QString ascii = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789");
    injector.typeText(ascii, nullptr);
    ASSERT_EQ(receiver.waitForText(ascii), ascii);
    EXPECT_EQ(keyboard.keymapReads(), 1) << "not once per character";

    server.setLayouts(QStringLiteral("de"));
    injector.typeText(QStringLiteral("zy"), nullptr);
    ASSERT_EQ(receiver.waitForText(ascii + QStringLiteral("zy")), ascii + QStringLiteral("zy"));
    EXPECT_EQ(keyboard.keymapReads(), 2) << "read again after the layout changed";

    // Binding the text's characters off the layout is one change of the map.
    const QString before = server.keymapText();
    injector.typeText(offLayoutText, nullptr);
    const QString all = ascii + QStringLiteral("zy") + offLayoutText;
    ASSERT_EQ(receiver.waitForText(all), all);
    EXPECT_EQ(keyboard.keymapReads(), 3);
    ASSERT_TRUE(waitUntilTheMapIsPutBack(before));
    waitFor([&] { return keyboard.queuedEvents() == 0; }, 2s);
    EXPECT_EQ(keyboard.queuedEvents(), 0) << "the connection's events do not pile up";
}

TEST_F(ExactTypingTest, ManyRunsInARowArriveWholeInOneProcess)
{
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        // Every other receiver falls behind after the first character.
        Receiver receiver(Toolkit::gtk, {.busySeconds = run % 2 ? 1.5 : 0});
        ASSERT_TRUE(receiver.waitUntilReady());
        injector.typeText(offLayoutText, nullptr);
        EXPECT_EQ(receiver.waitForText(offLayoutText), offLayoutText);
    }
}

TEST_F(ExactTypingTest, ManyQuillmarkctlRunsInARowArriveWhole)
{
    const QString before = server.keymapText();
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        Receiver receiver(Toolkit::gtk, {.busySeconds = run % 2 ? 1.5 : 0});
        ASSERT_TRUE(receiver.waitUntilReady());
        EXPECT_EQ(quillmarkctl({QStringLiteral("type"), offLayoutText}), 0);
        EXPECT_EQ(receiver.waitForText(offLayoutText), offLayoutText);
    }
    EXPECT_EQ(server.keymapText(), before) << "each run put the map back before it ended";
}

TEST_F(ExactTypingTest, AWindowThatDoesNotReadItsKeysKeepsThemAndTheRunFails)
{
    const QString before = server.keymapText();
    const struct {
        const char* what;
        QString text;
        bool stopsMidText;
    } cases[] = {
        {"all on the first spares: typed, but not yet read at the end", QStringLiteral("déjà vu ✓"),
         false},
        // More characters than spare keycodes: the spares cannot be rebound while the window
        // may still read them, so the text stops where they run out.
        {"more than the spares", distinctCjk(199), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Receiver receiver(Toolkit::gtk);
        ASSERT_TRUE(receiver.waitUntilReady());
        const auto pid = pid_t(receiver.processId());
        ::kill(pid, SIGSTOP); // stalled: it reads nothing and answers nothing
        QString errors;
        EXPECT_EQ(quillmarkctl({QStringLiteral("type"), c.text}, &errors), 1) << "the run fails";
        EXPECT_TRUE(errors.contains(XTestKeyboard::keysLeftText(0).section(u':', 0, 0)))
            << errors.toStdString();
        EXPECT_EQ(errors.contains(XTestKeyboard::keysNotTakenText()), c.stopsMidText)
            << errors.toStdString();
        const int untyped = untypedCount(errors);
        EXPECT_EQ(untyped > 0, c.stopsMidText) << errors.toStdString();

        // The window comes back and reads its keys with the map as they were typed on.
        ::kill(pid, SIGCONT);
        const QString typed = c.text.left(c.text.size() - untyped);
        EXPECT_EQ(receiver.waitForText(typed), typed) << "no wrong character";

        // The next keyboard to start gives back what the run left bound.
        {
            XTestKeyboard next;
        }
        EXPECT_EQ(server.keymapText(), before);
    }
}

TEST_F(ExactTypingTest, KeysLeftForAStoppedWindowStayAsTheyWereThroughTheNextRuns)
{
    const QString before = server.keymapText();
    const struct {
        const char* what;
        QString text;
        bool typesOnSpares;
    } cases[] = {
        {"the next run off the layout too", distinctCjk(10, u'\u4f00'), true},
        {"the next run on the layout", QStringLiteral("hello"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Receiver receiver(Toolkit::gtk);
        ASSERT_TRUE(receiver.waitUntilReady());
        const auto pid = pid_t(receiver.processId());
        ::kill(pid, SIGSTOP);
        const QString first = distinctCjk(10);
        QString errors;
        EXPECT_EQ(quillmarkctl({QStringLiteral("type"), first}, &errors), 1);
        EXPECT_TRUE(errors.contains(XTestKeyboard::keysLeftText(0).section(u':', 0, 0)))
            << errors.toStdString();

        // The next run finds the first one's keys still unread and leaves them as they are. One
        // that typed on spare keycodes of its own says that keys stay bound for the window;
        // should the other spare keycodes run out, its text stops there, for the reason.
        EXPECT_EQ(quillmarkctl({QStringLiteral("type"), c.text}, &errors), c.typesOnSpares ? 1 : 0);
        EXPECT_EQ(errors.contains(XTestKeyboard::keysLeftText(0).section(u':', 0, 0)),
                  c.typesOnSpares)
            << errors.toStdString();
        const int untyped = untypedCount(errors);
        EXPECT_EQ(untyped > 0, errors.contains(XTestKeyboard::keysNotTakenText()))
            << errors.toStdString();
        EXPECT_LT(untyped, c.text.size()) << "the other spare keycodes are used first";

        // The window comes back and reads both runs with the map as each was typed on.
        ::kill(pid, SIGCONT);
        const QString both = first + c.text.left(c.text.size() - untyped);
        EXPECT_EQ(receiver.waitForText(both), both) << "no character lost or wrong";

        // Once it has read everything, the next run gives every key back when it ends.
        EXPECT_EQ(quillmarkctl({QStringLiteral("type"), QStringLiteral("!")}), 0);
        EXPECT_EQ(receiver.waitForText(both + u'!'), both + u'!');
        EXPECT_EQ(server.keymapText(), before);
    }
}

TEST_F(ExactTypingTest, QuillmarkctlEndedMidTextLeavesTheKeyboardAsItWas)
{
    // A second group locked and Caps Lock on, as a user may have them.
    server.setLayouts(QStringLiteral("us,de"));
    server.lockGroup(1);
    server.setCapsLock(true);
    const XkbServerState::State state = server.state();
    const QString map = server.keymapText();
    // More characters off the layout than there are spare keycodes: a rebinding waits for the
    // receiver, which has stopped reading.
    const QString text = distinctCjk(40);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(sigdescr_np(signal));
        {
            Receiver stopped(Toolkit::gtk);
            ASSERT_TRUE(stopped.waitUntilReady());
            const auto pid = pid_t(stopped.processId());
            ::kill(pid, SIGSTOP);
            QProcess process;
            process.start(QStringLiteral(QUILLMARKCTL_PATH), {QStringLiteral("type"), text});
            ASSERT_TRUE(waitFor([&] { return server.keymapText() != map; }, 10s))
                << "spare keycodes are bound";
            ::kill(pid_t(process.processId()), signal);
            EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, 10s));
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
            EXPECT_EQ(server.state(), state) << "the group and the locks are the user's";
            if (signal != SIGKILL) {
                // The stopped window has not read its keys: they stay bound for it, and the
                // run says so.
                EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                                .contains(XTestKeyboard::keysLeftText(0).section(u':', 0, 0)));
            }
            ::kill(pid, SIGCONT);
        }
        // The next run gives back what a killed one left bound, and has every spare keycode.
        Receiver receiver(Toolkit::gtk);
        ASSERT_TRUE(receiver.waitUntilReady());
        const QString next = QStringLiteral("Grüße ✓ 日本");
        EXPECT_EQ(quillmarkctl({QStringLiteral("type"), next}), 0);
        EXPECT_EQ(receiver.waitForText(next), next);
        EXPECT_EQ(server.state(), state);
        EXPECT_EQ(server.keymapText(), map);
    }
}

TEST_F(ExactTypingTest, ASignalTheCallerIgnoresDoesNotEndQuillmarkctl)
{
    const QString map = server.keymapText();
    Receiver stopped(Toolkit::gtk);
    ASSERT_TRUE(stopped.waitUntilReady());
    const auto pid = pid_t(stopped.processId());
    ::kill(pid, SIGSTOP);
    // Started as nohup starts it: hangups ignored.
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("trap '' HUP; exec \"$0\" type \"$1\""),
                   QStringLiteral(QUILLMARKCTL_PATH), distinctCjk(40)});
    ASSERT_TRUE(waitFor([&] { return server.keymapText() != map; }, 10s))
        << "spare keycodes are bound";
    ::kill(pid_t(process.processId()), SIGHUP);
    EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, 10s));
    ::kill(pid, SIGCONT);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "not ended by the hangup";
    EXPECT_EQ(process.exitCode(), 1) << "it failed on its own: the window took no keys";
}

} // namespace
} // namespace quillmark::testing

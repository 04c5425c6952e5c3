// The typing service's rules, against fake keyboard, clipboard and focus, on the manual clock.
#include "desktop/TextInjector.h"

#include "desktop/KeyNames.h"
#include "support/FakeDesktop.h"
#include "support/ManualScheduler.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <memory>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

class TextInjectorTest : public ::testing::Test {
public:
    TextInjectorTest()
    {
        keyboard.log = &log;
        focus.log = &log;
    }

    /// A done callback that records the outcome as "done" or "failed: <description>".
    TextInjecting::Done record()
    {
        return [this](std::optional<Failure> failure) {
            outcomes.append(failure ? QStringLiteral("failed: ") + failure->description
                                    : QStringLiteral("done"));
        };
    }
    QStringList typed() const
    {
        QStringList events = log;
        events.removeAll(QStringLiteral("release"));
        events.removeAll(QStringLiteral("activate"));
        return events;
    }

    QStringList log;
    QStringList outcomes;
    std::vector<std::chrono::milliseconds> pauses;
    FakeKeyboard keyboard;
    FakeClipboard clipboard;
    FakeFocus focus;
    ManualScheduler scheduler;
    /// Runs in each pause between typed characters, after it is recorded.
    std::function<void()> duringPause;
    TextInjector injector{keyboard, clipboard, focus, scheduler,
                          [this](std::chrono::milliseconds pause) {
                              pauses.push_back(pause);
                              if (duringPause)
                                  duringPause();
                          }};
};

TEST_F(TextInjectorTest, KeyNamesAndModifiers)
{
    const struct {
        const char* name;
        std::optional<quint32> keysym;
    } cases[] = {
        {"left", XK_Left},
        {"PageDown", XK_Page_Down},
        {"delete", XK_Delete},
        {"backspace", XK_BackSpace},
        {"enter", XK_Return},
        {"return", XK_Return},
        {"esc", XK_Escape},
        {"space", XK_space},
        {"a", XK_a},
        {"Z", XK_z},
        {"7", XK_7},
        {"f5", std::nullopt},
        {"!", std::nullopt},
        {"", std::nullopt},
        {"\xc3\xa9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys::keysym(QString::fromUtf8(c.name)), c.keysym);
    }
    EXPECT_EQ(
        keys::modifiers({QStringLiteral("CMD"), QStringLiteral("shift"), QStringLiteral("hyper")}),
        KeyModifier::control | KeyModifier::shift);
    EXPECT_EQ(keys::modifiers({QStringLiteral("option")}), KeyModifier::alt);
    EXPECT_EQ(keys::modifiers({QStringLiteral("ctrl"), QStringLiteral("command")}),
              KeyModifier::control);
}

TEST_F(TextInjectorTest, EachKindOfWindowGetsItsPasteKeys)
{
    const struct {
        const char* windowClass;
        keys::PasteKeys keys;
    } cases[] = {
        {"firefox", keys::PasteKeys::controlV},
        {"", keys::PasteKeys::controlV},
        {"Gnome-terminal", keys::PasteKeys::controlShiftV},
        {"kitty", keys::PasteKeys::controlShiftV},
        {"XTerm", keys::PasteKeys::shiftInsert},
        {"UXTerm", keys::PasteKeys::shiftInsert},
        {"URxvt", keys::PasteKeys::shiftInsert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowClass);
        EXPECT_EQ(keys::pasteKeys(QString::fromUtf8(c.windowClass)), c.keys);
    }
}

TEST_F(TextInjectorTest, ShortTextIsTypedByCharacterWithAPauseAfterEach)
{
    injector.typeText(QString(), record());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")}) << "an empty text is done at once";
    outcomes.clear();

    // e + combining acute and a family emoji are one character each.
    const QString text = QStringLiteral("he\u0301y \U0001F468\u200D\U0001F469\u200D\U0001F467!");
    injector.typeText(text, record());
    EXPECT_EQ(log, QStringList({QStringLiteral("char h"), QStringLiteral("char e\u0301"),
                                QStringLiteral("char y"), QStringLiteral("char  "),
                                QStringLiteral("char \U0001F468\u200D\U0001F469\u200D\U0001F467"),
                                QStringLiteral("char !")}));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(6, 2ms));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});
    EXPECT_TRUE(injector.isIdle());
    EXPECT_FALSE(clipboard.of(Selection::clipboard).content.has_value())
        << "typing leaves the clipboard alone";
}

TEST_F(TextInjectorTest, LongTextIsPastedAndTheClipboardRestored)
{
    const ClipboardContent before{{QStringLiteral("text/html"), "<b>mine</b>"},
                                  {QStringLiteral("image/png"), QByteArray("\x89PNG", 4)}};
    clipboard.otherProgramCopies(Selection::clipboard, before);
    injector.typeText(QString(199, u'x') + QStringLiteral("\u00e9"), record());
    EXPECT_EQ(log, QStringList{QStringLiteral("key 76 2")}) << "Ctrl+V, 200 characters";
    EXPECT_EQ(clipboard.of(Selection::clipboard).ours.size(), 200);
    EXPECT_FALSE(clipboard.of(Selection::primary).content.has_value())
        << "the primary selection is left alone";

    scheduler.advance(149ms);
    EXPECT_EQ(clipboard.of(Selection::clipboard).restores, 0);
    EXPECT_TRUE(outcomes.isEmpty()) << "the paste lasts until the clipboard is back";
    scheduler.advance(1ms);
    EXPECT_EQ(clipboard.of(Selection::clipboard).content, before);
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});

    clipboard.of(Selection::clipboard).content.reset(); // nothing there: it is left empty
    focus.externalClass = QStringLiteral("Gnome-terminal");
    injector.typeText(QString(300, u'y'), record());
    EXPECT_EQ(log.last(), QStringLiteral("key 76 3")) << "terminals paste with Ctrl+Shift+V";
    scheduler.advance(150ms);
    EXPECT_FALSE(clipboard.of(Selection::clipboard).content.has_value());
}

TEST_F(TextInjectorTest, TerminalsWithoutAClipboardKeyPasteThePrimarySelection)
{
    const ClipboardContent copied{{QStringLiteral("text/plain"), "copied"}};
    const ClipboardContent selected{{QStringLiteral("text/plain"), "selected"}};
    clipboard.otherProgramCopies(Selection::clipboard, copied);
    clipboard.otherProgramCopies(Selection::primary, selected);
    focus.externalClass = QStringLiteral("XTerm");
    const QString text(250, u'q');
    injector.typeText(text, record());
    EXPECT_EQ(log, QStringList{QStringLiteral("key ff63 1")}) << "Shift+Insert";
    EXPECT_EQ(clipboard.of(Selection::primary).ours, text);
    EXPECT_EQ(clipboard.of(Selection::clipboard).ours, text);
    ASSERT_EQ(clipboard.deadlines.size(), 2u);
    EXPECT_EQ(clipboard.deadlines[0], clipboard.deadlines[1]) << "one wait for both";
    EXPECT_LE(clipboard.deadlines[0].remainingTimeAsDuration(), ClipboardPort::snapshotBudget);

    // A second paste waits until the first has put back what the user had, and saves that.
    injector.typeText(text + text, record());
    scheduler.advance(2 * TextInjector::clipboardRestoreDelay);
    EXPECT_EQ(clipboard.of(Selection::primary).content, selected);
    EXPECT_EQ(clipboard.of(Selection::clipboard).content, copied);

    // A selection the user made meanwhile stays; the clipboard still comes back.
    injector.typeText(text, record());
    clipboard.otherProgramCopies(Selection::primary,
                                 ClipboardContent{{QStringLiteral("text/plain"), "new"}});
    scheduler.advance(150ms);
    EXPECT_EQ(clipboard.of(Selection::primary).content->first().second, QByteArray("new"));
    EXPECT_EQ(clipboard.of(Selection::clipboard).content, copied);
}

TEST_F(TextInjectorTest, ALongTextIsTypedWhenTheClipboardsOwnerDoesNotSayWhatItHolds)
{
    // Taking the selection would lose what that program holds: it is left to it.
    for (const Selection silent : {Selection::clipboard, Selection::primary}) {
        SCOPED_TRACE(int(silent));
        log.clear();
        outcomes.clear();
        clipboard = FakeClipboard();
        clipboard.unansweringProgramCopies(silent);
        focus.externalClass = QStringLiteral("XTerm"); // both selections are pasted from
        const QString text = QString(240, u'q') + QStringLiteral("e\u0301");
        injector.typeText(text, record());
        ASSERT_EQ(typed().size(), 241);
        EXPECT_EQ(typed().last(), QStringLiteral("char e\u0301"));
        EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});
        for (const Selection selection : {Selection::clipboard, Selection::primary}) {
            EXPECT_TRUE(clipboard.of(selection).ours.isEmpty()) << "never taken";
            EXPECT_EQ(clipboard.of(selection).restores, 0);
        }
        EXPECT_TRUE(injector.isIdle());
    }
}

TEST_F(TextInjectorTest, APasteLastsUntilItsClipboardIsBack)
{
    const ClipboardContent before{{QStringLiteral("text/plain"), "the user's"}};
    const QString pasted(250, u'p');
    const struct {
        const char* next;
        std::function<void(TextInjector&, TextInjecting::Done)> request;
        QStringList events; ///< the next request's events
    } cases[] = {
        {"another paste",
         [](TextInjector& next, TextInjecting::Done done) {
             next.typeText(QString(250, u'b'), std::move(done));
         },
         {QStringLiteral("key 76 2")}},
        {"typed text",
         [](TextInjector& next, TextInjecting::Done done) {
             next.typeText(QStringLiteral("END"), std::move(done));
         },
         {QStringLiteral("char E"), QStringLiteral("char N"), QStringLiteral("char D")}},
        {"keys",
         [](TextInjector& next, TextInjecting::Done done) {
             next.performKeys({KeyAction{QStringLiteral("return"), {}, 1}}, std::move(done));
         },
         {QStringLiteral("key ff0d 0")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        log.clear();
        outcomes.clear();
        clipboard.otherProgramCopies(Selection::clipboard, before);
        injector.typeText(pasted, record());
        c.request(injector, record());
        scheduler.advance(TextInjector::clipboardRestoreDelay - 1ms);
        EXPECT_EQ(log, QStringList{QStringLiteral("key 76 2")}) << "the next one waits";
        EXPECT_EQ(clipboard.of(Selection::clipboard).ours, pasted)
            << "the pasted text stays in the clipboard until it is put back";
        EXPECT_TRUE(outcomes.isEmpty());

        scheduler.advance(1ms);
        EXPECT_EQ(log.mid(1), c.events) << "the next one starts once the clipboard is back";
        EXPECT_EQ(outcomes.first(), QStringLiteral("done"));
        scheduler.advance(TextInjector::clipboardRestoreDelay);
        EXPECT_EQ(outcomes, QStringList(2, QStringLiteral("done")));
        EXPECT_EQ(clipboard.of(Selection::clipboard).content, before)
            << "what the user had, not the first paste's text";
        EXPECT_TRUE(injector.isIdle());
    }
}

TEST_F(TextInjectorTest, ACopyMadeDuringThePasteSurvives)
{
    clipboard.otherProgramCopies(Selection::clipboard,
                                 ClipboardContent{{QStringLiteral("text/plain"), "old"}});
    injector.typeText(QString(250, u'z'), record());
    scheduler.advance(50ms);
    clipboard.otherProgramCopies(
        Selection::clipboard, ClipboardContent{{QStringLiteral("text/plain"), "the user's copy"}});
    scheduler.advance(100ms);
    EXPECT_EQ(clipboard.of(Selection::clipboard).content->first().second,
              QByteArray("the user's copy"));
    EXPECT_EQ(clipboard.of(Selection::clipboard).restores, 0);
}

TEST_F(TextInjectorTest, KeysPressInOrderPacedByTheClock)
{
    injector.performKeys({}, record());
    EXPECT_TRUE(log.isEmpty());
    injector.performKeys({KeyAction{QStringLiteral("a"), {QStringLiteral("cmd")}, 1},
                          KeyAction{QStringLiteral("F13"), {}, 3},
                          KeyAction{QStringLiteral("backspace"), {}, 3},
                          KeyAction{QStringLiteral("tab"), {QStringLiteral("shift")}, 0}},
                         record());
    EXPECT_EQ(log, QStringList{QStringLiteral("key 61 2")});
    EXPECT_TRUE(pauses.empty()) << "key presses never sleep";
    scheduler.advance(3ms);
    EXPECT_EQ(log.size(), 1) << "4 ms after each press";
    scheduler.advance(1ms);
    EXPECT_EQ(log.size(), 2);
    scheduler.advance(12ms);
    EXPECT_EQ(log, QStringList({QStringLiteral("key 61 2"), QStringLiteral("key ff08 0"),
                                QStringLiteral("key ff08 0"), QStringLiteral("key ff08 0"),
                                QStringLiteral("key ff09 1")}))
        << "an unknown key is skipped; 0 presses once";
    scheduler.advance(4ms);
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("done"), QStringLiteral("done")}));
}

TEST_F(TextInjectorTest, RepeatsAreCappedAndTheLaterActionsStillRun)
{
    injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 2'000'000'000},
                          KeyAction{QStringLiteral("x"), {}, 1}},
                         record());
    scheduler.advance(TextInjector::maxRepeatCount * TextInjector::interKeyDelay + 1s);
    EXPECT_EQ(log.count(QStringLiteral("key ff08 0")), TextInjector::maxRepeatCount);
    EXPECT_EQ(log.last(), QStringLiteral("key 78 0"));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});
}

TEST_F(TextInjectorTest, AKeyRequestOfTooManyPressesIsRefusedWhole)
{
    const KeyAction backspaces{QStringLiteral("backspace"), {}, TextInjector::maxRepeatCount};
    // As many presses as one request may make go through.
    QList<KeyAction> most(TextInjector::maxPressesPerRequest / TextInjector::maxRepeatCount,
                          backspaces);
    injector.performKeys(most, record());
    scheduler.advance(TextInjector::maxPressesPerRequest * TextInjector::interKeyDelay);
    EXPECT_EQ(log.size(), TextInjector::maxPressesPerRequest);
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});

    // One more and nothing is pressed; the next request does not wait for it.
    log.clear();
    outcomes.clear();
    injector.performKeys(most + QList<KeyAction>{KeyAction{QStringLiteral("x"), {}, 1}}, record());
    // A thousand actions of a million presses each.
    injector.performKeys(QList<KeyAction>(1000, KeyAction{QStringLiteral("a"), {}, 1'000'000}),
                         record());
    injector.typeText(QStringLiteral("ok"), record());
    EXPECT_EQ(log, QStringList({QStringLiteral("char o"), QStringLiteral("char k")}));
    EXPECT_EQ(outcomes,
              QStringList({QStringLiteral("failed: ") + TextInjector::tooManyPressesText(
                                                            TextInjector::maxPressesPerRequest + 1),
                           QStringLiteral("failed: ") + TextInjector::tooManyPressesText(
                                                            1000LL * TextInjector::maxRepeatCount),
                           QStringLiteral("done")}));
}

TEST_F(TextInjectorTest, CancellingGivesUpWhatHasNotBeenSent)
{
    const Failure reason{QStringLiteral("you signed out.")};
    const QString failed = QStringLiteral("failed: ") + reason.description;
    // Key presses under way stop where they are; what waits is not started.
    injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 100}}, record());
    injector.typeText(QStringLiteral("queued"), record());
    injector.typeText(QString(300, u'p'), record());
    scheduler.advance(40ms);
    injector.cancelPending(reason);
    scheduler.advance(1s);
    EXPECT_EQ(log, QStringList(11, QStringLiteral("key ff08 0")));
    EXPECT_EQ(outcomes, QStringList(3, failed));
    EXPECT_TRUE(injector.isIdle());

    // A paste whose key was pressed ends as usual, the clipboard put back; what follows it goes.
    log.clear();
    outcomes.clear();
    injector.typeText(QString(300, u'p'), record());
    injector.typeText(QStringLiteral("queued"), record());
    injector.cancelPending(reason);
    EXPECT_EQ(outcomes, QStringList{failed});
    scheduler.advance(TextInjector::clipboardRestoreDelay);
    EXPECT_EQ(outcomes, QStringList({failed, QStringLiteral("done")}));
    EXPECT_EQ(clipboard.of(Selection::clipboard).restores, 1);

    // So does a request that waits for the user's window; later requests run as usual.
    log.clear();
    outcomes.clear();
    focus.active = focus.focused = FakeFocus::ownWindow;
    injector.typeText(QStringLiteral("waits"), record());
    injector.cancelPending(reason);
    focus.windowManagerAnswers();
    injector.typeText(QStringLiteral("ok"), record());
    EXPECT_EQ(typed(), QStringList({QStringLiteral("char o"), QStringLiteral("char k")}));
    EXPECT_EQ(outcomes, QStringList({failed, QStringLiteral("done")}));
}

TEST_F(TextInjectorTest, RequestsStillQueuedWhenTheInjectorGoesAreFailed)
{
    const ClipboardContent before{{QStringLiteral("text/plain"), "the user's"}};
    clipboard.otherProgramCopies(Selection::clipboard, before);
    const QString closing = QStringLiteral("failed: ") + TextInjector::closingText();
    auto doomed = std::make_unique<TextInjector>(keyboard, clipboard, focus, scheduler,
                                                 [](std::chrono::milliseconds) {});
    doomed->typeText(QString(300, u'p'), record());
    doomed->performKeys({KeyAction{QStringLiteral("a"), {}, 1}}, record());
    // A caller that asks again when told gets its answer at once.
    doomed->typeText(QStringLiteral("x"),
                     [&, going = doomed.get()](std::optional<Failure> failure) {
                         record()(failure);
                         going->typeText(QStringLiteral("again"), record());
                     });
    doomed.reset();
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("done"), closing, closing, closing}))
        << "the paste was sent; the rest was not";
    EXPECT_EQ(clipboard.of(Selection::clipboard).content, before) << "put back at once";
    EXPECT_EQ(log, QStringList{QStringLiteral("key 76 2")});
    scheduler.advance(1s);
    EXPECT_EQ(outcomes.size(), 4);
}

TEST_F(TextInjectorTest, RequestsRunOneAfterTheOtherInTheOrderAsked)
{
    injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 3}}, record());
    injector.typeText(QStringLiteral("ok"), record());
    injector.typeText(QString(200, u'p'), record());
    injector.performKeys({KeyAction{QStringLiteral("return"), {}, 1}}, record());
    EXPECT_EQ(log, QStringList{QStringLiteral("key ff08 0")}) << "the rest waits its turn";
    EXPECT_FALSE(injector.isIdle());
    scheduler.advance(1s);
    EXPECT_EQ(log, QStringList({QStringLiteral("key ff08 0"), QStringLiteral("key ff08 0"),
                                QStringLiteral("key ff08 0"), QStringLiteral("char o"),
                                QStringLiteral("char k"), QStringLiteral("key 76 2"),
                                QStringLiteral("key ff0d 0")}));
    EXPECT_EQ(outcomes, QStringList(4, QStringLiteral("done")));
    EXPECT_TRUE(injector.isIdle());
}

TEST_F(TextInjectorTest, TheUsersWindowIsBroughtBackAndAwaitedWithoutPolling)
{
    focus.active = focus.focused = FakeFocus::ownWindow;
    injector.typeText(QStringLiteral("ok"), record());
    EXPECT_EQ(log, QStringList({QStringLiteral("release"), QStringLiteral("activate")}));
    const int queriesBefore = focus.queries;
    scheduler.advance(TextInjector::activationTimeout - 1ms);
    EXPECT_TRUE(typed().isEmpty()) << "nothing is typed into Quillmark meanwhile";
    EXPECT_EQ(focus.queries, queriesBefore) << "the wait asks nothing until an answer comes";

    focus.windowManagerAnswers();
    EXPECT_EQ(typed(), QStringList({QStringLiteral("char o"), QStringLiteral("char k")}))
        << "typing starts at the answer";
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});

    // With another window already in front nothing is activated.
    log.clear();
    injector.performKeys({KeyAction{QStringLiteral("a"), {}, 1}}, record());
    EXPECT_EQ(log, QStringList{QStringLiteral("key 61 0")});
}

TEST_F(TextInjectorTest, WhenTheUsersWindowDoesNotComeBackNothingIsTyped)
{
    const QString notBack = QStringLiteral("failed: ") + TextInjector::targetDidNotReturnText();
    focus.active = focus.focused = FakeFocus::ownWindow;
    injector.typeText(QStringLiteral("lost"), record());
    injector.performKeys({KeyAction{QStringLiteral("a"), {}, 1}}, record());
    scheduler.advance(TextInjector::activationTimeout);
    EXPECT_EQ(outcomes, QStringList({notBack, notBack})) << "the queued request fails with it";
    EXPECT_EQ(log.count(QStringLiteral("activate")), 1);
    injector.performKeys({KeyAction{QStringLiteral("a"), {}, 1}}, record());
    EXPECT_EQ(log.count(QStringLiteral("activate")), 2) << "a request asked later tries again";
    scheduler.advance(TextInjector::activationTimeout);
    EXPECT_EQ(outcomes, QStringList(3, notBack));

    // An answer after the deadline types nothing late.
    focus.windowManagerAnswers();
    scheduler.advance(1s);
    EXPECT_TRUE(typed().isEmpty());
    EXPECT_TRUE(injector.isIdle());

    // No other window to bring back, or no synthetic input at all: it fails at once.
    outcomes.clear();
    focus.active = focus.focused = FakeFocus::ownWindow;
    focus.hasExternal = false;
    injector.typeText(QStringLiteral("nowhere"), record());
    keyboard.available = false;
    injector.typeText(QStringLiteral("nothing"), record());
    EXPECT_EQ(outcomes,
              QStringList({QStringLiteral("failed: ") + TextInjector::noTargetText(),
                           QStringLiteral("failed: ") + TextInjector::noSyntheticInputText()}));
    EXPECT_TRUE(typed().isEmpty());
}

TEST_F(TextInjectorTest, TheFocusWaitAcceptsOnlyTheWindowAskedFor)
{
    const QString moved = QStringLiteral("failed: ") + TextInjector::focusMovedText();
    // A moment without an active window is part of the switch: the wait goes on.
    focus.active = focus.focused = FakeFocus::ownWindow;
    injector.typeText(QStringLiteral("ok"), record());
    focus.comesToFront(0);
    EXPECT_TRUE(outcomes.isEmpty());
    focus.windowManagerAnswers();
    EXPECT_EQ(typed(), QStringList({QStringLiteral("char o"), QStringLiteral("char k")}));

    // The window manager's answer can land between two questions about one change: the window
    // asked for is not taken for another one.
    log.clear();
    outcomes.clear();
    focus.active = focus.focused = FakeFocus::ownWindow;
    injector.typeText(QStringLiteral("ok"), record());
    focus.afterKeysReach = [&] {
        focus.afterKeysReach = nullptr;
        focus.active = focus.focused = FakeFocus::userWindow;
    };
    focus.comesToFront(0);
    EXPECT_TRUE(outcomes.isEmpty());
    focus.onActiveWindowChange(); // the answer's own report
    EXPECT_EQ(typed(), QStringList({QStringLiteral("char o"), QStringLiteral("char k")}));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});

    // A dialog that pops up instead gets nothing, whether it is reported or only seen at the
    // deadline.
    for (const bool reported : {true, false}) {
        SCOPED_TRACE(reported ? "reported" : "seen at the deadline");
        log.clear();
        outcomes.clear();
        focus.active = focus.focused = FakeFocus::ownWindow;
        injector.typeText(QStringLiteral("not for the dialog"), record());
        if (reported)
            focus.comesToFront(FakeFocus::dialogWindow);
        else
            focus.active = focus.focused = FakeFocus::dialogWindow;
        scheduler.advance(TextInjector::activationTimeout);
        EXPECT_TRUE(typed().isEmpty());
        EXPECT_EQ(outcomes, QStringList{reported ? moved
                                                 : QStringLiteral("failed: ") +
                                                       TextInjector::targetDidNotReturnText()});
        focus.windowManagerAnswers();
        EXPECT_TRUE(typed().isEmpty()) << "nothing is typed late";
    }
}

TEST_F(TextInjectorTest, ARequestStopsWhenAnotherWindowComesToTheFront)
{
    const QString moved = QStringLiteral("failed: ") + TextInjector::focusMovedText();
    const struct {
        const char* what;
        std::function<void(FakeFocus&)> happens;
    } cases[] = {
        {"the user clicks Quillmark's window", [](FakeFocus& f) { f.activateOwn(); }},
        {"a dialog pops up", [](FakeFocus& f) { f.comesToFront(FakeFocus::dialogWindow); }},
        {"the keys go to no window", [](FakeFocus& f) { f.comesToFront(0); }},
        {"the change is not reported yet",
         [](FakeFocus& f) { f.active = f.focused = FakeFocus::ownWindow; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        outcomes.clear();
        focus.active = focus.focused = FakeFocus::userWindow;
        injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 100}}, record());
        scheduler.advance(40ms);
        c.happens(focus);
        scheduler.advance(1s);
        EXPECT_EQ(log, QStringList(11, QStringLiteral("key ff08 0")));
        EXPECT_EQ(outcomes, QStringList{moved});
    }

    // What the window manager says can lag behind (naming a window that has gone) or pass
    // through none: as long as the keys go where they went, the presses go on.
    log.clear();
    outcomes.clear();
    focus.active = FakeFocus::dialogWindow;
    focus.focused = FakeFocus::userWindow;
    injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 100}}, record());
    scheduler.advance(40ms);
    focus.activeChangesAlone(0);
    scheduler.advance(20ms);
    focus.activeChangesAlone(FakeFocus::userWindow);
    scheduler.advance(1s);
    EXPECT_EQ(log.size(), 100);
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});

    // Nothing is sent when no window has the keys to begin with.
    log.clear();
    outcomes.clear();
    focus.active = focus.focused = 0;
    injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 3}}, record());
    scheduler.advance(1s);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("failed: ") + TextInjector::noTargetText()});

    // Typed characters too; a paste whose clipboard took long to read is not pressed.
    log.clear();
    outcomes.clear();
    focus.active = focus.focused = FakeFocus::userWindow;
    duringPause = [&] { focus.active = focus.focused = FakeFocus::dialogWindow; };
    injector.typeText(QStringLiteral("abc"), record());
    EXPECT_EQ(log, QStringList{QStringLiteral("char a")});
    duringPause = nullptr;
    focus.active = focus.focused = FakeFocus::userWindow;
    const ClipboardContent before{{QStringLiteral("text/plain"), "the user's"}};
    clipboard.otherProgramCopies(Selection::clipboard, before);
    clipboard.duringSnapshot = [&] { focus.active = focus.focused = FakeFocus::dialogWindow; };
    injector.typeText(QString(300, u'p'), record());
    EXPECT_EQ(log, QStringList{QStringLiteral("char a")});
    EXPECT_EQ(clipboard.of(Selection::clipboard).content, before) << "put back at once";
    EXPECT_EQ(outcomes, QStringList(2, moved));
    EXPECT_TRUE(injector.isIdle());
}

TEST_F(TextInjectorTest, RequestsQueuedBehindOneWhoseWindowWentFailWithIt)
{
    const QString moved = QStringLiteral("failed: ") + TextInjector::focusMovedText();
    const QString notBack = QStringLiteral("failed: ") + TextInjector::targetDidNotReturnText();
    const struct {
        const char* what;
        WindowId startsIn;
        std::function<void(FakeFocus&)> happens;
        QString failure;
    } cases[] = {
        {"a dialog comes up while the user's window is awaited", FakeFocus::ownWindow,
         [](FakeFocus& f) { f.comesToFront(FakeFocus::dialogWindow); }, moved},
        {"the user's window does not come back", FakeFocus::ownWindow, [](FakeFocus&) {}, notBack},
        {"the user goes to another window while keys are pressed", FakeFocus::userWindow,
         [](FakeFocus& f) { f.comesToFront(FakeFocus::dialogWindow); }, moved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        outcomes.clear();
        focus.active = focus.focused = c.startsIn;
        injector.performKeys({KeyAction{QStringLiteral("backspace"), {}, 100}}, record());
        injector.typeText(QStringLiteral("rm -rf build"), record());
        injector.performKeys({KeyAction{QStringLiteral("return"), {}, 1}}, [&](auto failure) {
            record()(failure);
            // What is asked when told goes to the window in front then, after the others.
            injector.typeText(QStringLiteral("x"), record());
        });
        scheduler.advance(40ms);
        c.happens(focus);
        scheduler.advance(2s);
        EXPECT_FALSE(log.contains(QStringLiteral("char r"))) << qPrintable(log.join(u','));
        EXPECT_FALSE(log.contains(QStringLiteral("key ff0d 0"))) << qPrintable(log.join(u','));
        EXPECT_EQ(outcomes,
                  QStringList({c.failure, c.failure, c.failure,
                               focus.focused == FakeFocus::dialogWindow ? QStringLiteral("done")
                                                                        : notBack}));
        EXPECT_TRUE(injector.isIdle());
    }
}

TEST_F(TextInjectorTest, AKeyThatClosesOrSwitchesItsWindowHasSucceeded)
{
    // Return confirms a dialog, which closes; Ctrl+PageDown goes to the next tab, a window of its
    // own in some programs: the window changes right after the last press.
    for (const int presses : {1, 3}) {
        SCOPED_TRACE(presses);
        log.clear();
        outcomes.clear();
        focus.active = focus.focused = FakeFocus::dialogWindow;
        injector.performKeys({KeyAction{QStringLiteral("return"), {}, presses}}, record());
        scheduler.advance((presses - 1) * TextInjector::interKeyDelay);
        EXPECT_EQ(log, QStringList(presses, QStringLiteral("key ff0d 0")));
        focus.comesToFront(FakeFocus::userWindow);
        scheduler.advance(1s);
        EXPECT_EQ(outcomes, QStringList{QStringLiteral("done")});
    }
}

TEST_F(TextInjectorTest, PermissionIsTheXTestExtension)
{
    QStringList prompts;
    injector.onPrompt = [&](const QString& message) { prompts.append(message); };
    EXPECT_TRUE(injector.ensureAccessibilityPermission(true));
    keyboard.available = false;
    EXPECT_FALSE(injector.ensureAccessibilityPermission(false));
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_FALSE(injector.ensureAccessibilityPermission(true));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0], TextInjector::unavailableText());
}

} // namespace
} // namespace quillmark::testing

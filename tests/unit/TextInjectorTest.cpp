// The typing service's rules, against fake keyboard, clipboard and focus.
#include "desktop/TextInjector.h"

#include "desktop/KeyNames.h"
#include "support/ManualScheduler.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

class FakeKeyboard final : public KeyboardPort {
public:
    bool isAvailable() override { return available; }
    void pressKey(quint32 keysym, KeyModifier modifiers) override
    {
        log->append(QStringLiteral("key %1 %2").arg(keysym, 0, 16).arg(unsigned(modifiers)));
    }
    void typeCharacter(const QString& cluster) override
    {
        log->append(QStringLiteral("char ") + cluster);
    }
    bool available = true;
    QStringList* log = nullptr;
};

class FakeClipboard final : public ClipboardPort {
public:
    std::optional<ClipboardContent> snapshot() override { return content; }
    void setText(const QString& text) override
    {
        ours = text;
        content = ClipboardContent{{QStringLiteral("text/plain"), text.toUtf8()}};
    }
    bool holdsOwnText() override
    {
        return content && content->size() == 1 && content->first().second == ours.toUtf8();
    }
    void restore(const std::optional<ClipboardContent>& saved) override
    {
        content = saved && !saved->isEmpty() ? saved : std::nullopt;
        ++restores;
    }
    std::optional<ClipboardContent> content;
    QString ours;
    int restores = 0;
};

class FakeFocus final : public FocusPort {
public:
    bool ownWindowIsActive() override { return ownActive; }
    void releaseOwnFocus() override { log->append(QStringLiteral("release")); }
    bool activateLastExternal() override
    {
        log->append(QStringLiteral("activate"));
        if (!hasExternal)
            return false;
        ownActive = !activationWorks;
        return true;
    }
    void waitForExternalFocus(std::chrono::milliseconds timeout) override
    {
        log->append(QStringLiteral("wait %1").arg(timeout.count()));
    }
    QString activeWindowClass() override { return windowClass; }

    bool ownActive = false;
    bool hasExternal = true;
    bool activationWorks = true;
    QString windowClass = QStringLiteral("gedit");
    QStringList* log = nullptr;
};

class TextInjectorTest : public ::testing::Test {
public:
    TextInjectorTest()
    {
        keyboard.log = &log;
        focus.log = &log;
    }

    QStringList log;
    std::vector<std::chrono::milliseconds> pauses;
    FakeKeyboard keyboard;
    FakeClipboard clipboard;
    FakeFocus focus;
    ManualScheduler scheduler;
    TextInjector injector{keyboard, clipboard, focus, scheduler,
                          [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }};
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
    EXPECT_TRUE(keys::isTerminal(QStringLiteral("XTerm")));
    EXPECT_FALSE(keys::isTerminal(QStringLiteral("firefox")));
}

TEST_F(TextInjectorTest, ShortTextIsTypedByCharacterWithAPauseAfterEach)
{
    injector.typeText(QString());
    EXPECT_TRUE(log.isEmpty());
    // e + combining acute and a family emoji are one character each.
    const QString text = QStringLiteral("he\u0301y \U0001F468\u200D\U0001F469\u200D\U0001F467!");
    injector.typeText(text);
    EXPECT_EQ(log, QStringList({QStringLiteral("char h"), QStringLiteral("char e\u0301"),
                                QStringLiteral("char y"), QStringLiteral("char  "),
                                QStringLiteral("char \U0001F468\u200D\U0001F469\u200D\U0001F467"),
                                QStringLiteral("char !")}));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(6, 2ms));
    EXPECT_FALSE(clipboard.content.has_value()) << "typing leaves the clipboard alone";
}

TEST_F(TextInjectorTest, LongTextIsPastedAndTheClipboardRestored)
{
    const ClipboardContent before{{QStringLiteral("text/html"), "<b>mine</b>"},
                                  {QStringLiteral("image/png"), QByteArray("\x89PNG", 4)}};
    clipboard.content = before;
    injector.typeText(QString(199, u'x') + QStringLiteral("\u00e9"));
    EXPECT_EQ(log, QStringList{QStringLiteral("key 76 2")}) << "Ctrl+V, 200 characters";
    EXPECT_EQ(clipboard.ours.size(), 200);

    scheduler.advance(149ms);
    EXPECT_EQ(clipboard.restores, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(clipboard.content, before);

    clipboard.content.reset(); // nothing on the clipboard: it is left empty
    focus.windowClass = QStringLiteral("XTerm");
    injector.typeText(QString(300, u'y'));
    EXPECT_EQ(log.last(), QStringLiteral("key 76 3")) << "terminals paste with Ctrl+Shift+V";
    scheduler.advance(150ms);
    EXPECT_FALSE(clipboard.content.has_value());
}

TEST_F(TextInjectorTest, ACopyMadeDuringThePasteSurvives)
{
    clipboard.content = ClipboardContent{{QStringLiteral("text/plain"), "old"}};
    injector.typeText(QString(250, u'z'));
    scheduler.advance(50ms);
    clipboard.content = ClipboardContent{{QStringLiteral("text/plain"), "the user's copy"}};
    scheduler.advance(100ms);
    EXPECT_EQ(clipboard.content->first().second, QByteArray("the user's copy"));
    EXPECT_EQ(clipboard.restores, 0);
}

TEST_F(TextInjectorTest, KeysPressInOrderWithRepeats)
{
    injector.performKeys({});
    EXPECT_TRUE(log.isEmpty());
    injector.performKeys({KeyAction{QStringLiteral("a"), {QStringLiteral("cmd")}, 1},
                          KeyAction{QStringLiteral("F13"), {}, 3},
                          KeyAction{QStringLiteral("backspace"), {}, 3},
                          KeyAction{QStringLiteral("tab"), {QStringLiteral("shift")}, 0}});
    EXPECT_EQ(log, QStringList({QStringLiteral("key 61 2"), QStringLiteral("key ff08 0"),
                                QStringLiteral("key ff08 0"), QStringLiteral("key ff08 0"),
                                QStringLiteral("key ff09 1")}));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(5, 4ms));
}

TEST_F(TextInjectorTest, FocusGoesBackToTheUsersWindowFirst)
{
    focus.ownActive = true;
    injector.typeText(QStringLiteral("ok"));
    EXPECT_EQ(log, QStringList({QStringLiteral("release"), QStringLiteral("activate"),
                                QStringLiteral("wait 200"), QStringLiteral("char o"),
                                QStringLiteral("char k")}));

    // When nothing else can be brought back, nothing is typed into Quillmark itself.
    log.clear();
    focus.ownActive = true;
    focus.activationWorks = false;
    injector.typeText(QStringLiteral("no"));
    injector.performKeys({KeyAction{QStringLiteral("a"), {}, 1}});
    EXPECT_EQ(log.filter(QStringLiteral("char")).size() + log.filter(QStringLiteral("key")).size(),
              0);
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

/*
 * Tests HotkeyBinding's static text helpers. split breaks a shortcut into its parts, and refusal
 * gives the sentence shown for an unusable one. Two further sentences name the keys when a
 * shortcut is taken by another program.
 */
#include "core/HotkeyBinding.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(HotkeyBinding, ACombinationNeedsCtrlAltOrMetaAndOneKey)
{
    const QString noModifier = QStringLiteral("Hold Ctrl, Alt or Super with the key.");
    const QString notOne = QStringLiteral("That can't be a shortcut. Try another.");
    // An accepted text or one lacking a modifier still splits into its parts. A text that cannot
    // be one combination splits to an empty list: a repeated modifier, an unknown name, a missing
    // key or a sequence.
    struct Case {
        const char* text;
        QStringList parts;
        QString refusal;
    } const cases[] = {
        {"Alt+Space", {QStringLiteral("Alt"), QStringLiteral("Space")}, {}},
        {"Ctrl+Alt+K", {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("K")}, {}},
        {"Shift+Meta+F9",
         {QStringLiteral("Shift"), QStringLiteral("Meta"), QStringLiteral("F9")},
         {}},
        {"Ctrl++", {QStringLiteral("Ctrl"), QStringLiteral("+")}, {}},
        {"Ctrl+,", {QStringLiteral("Ctrl"), QStringLiteral(",")}, {}},
        {"K", {QStringLiteral("K")}, noModifier},
        {"Shift+K", {QStringLiteral("Shift"), QStringLiteral("K")}, noModifier},
        {"", {}, notOne},
        {"Ctrl+Alt", {}, notOne},
        {"Ctrl+", {}, notOne},
        {"Ctrl+Ctrl+K", {}, notOne},
        {"Hyper+K", {}, notOne},
        {"Ctrl+K, Ctrl+L", {}, notOne},
    };
    // Shift alone does not count as a modifier, and in Ctrl++ the final plus is the key itself,
    // not a separator.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(HotkeyBinding::split(text), c.parts) << c.text;
        EXPECT_EQ(HotkeyBinding::refusal(text), c.refusal) << c.text;
    }
}

// defaultText is Alt+Space, as the conflict sentence shows.
TEST(HotkeyBinding, TheSentencesNameTheKeys)
{
    EXPECT_EQ(HotkeyBinding::conflictSentence(HotkeyBinding::defaultText()),
              QStringLiteral(
                  "Alt+Space is used by another program \u2014 choose a shortcut in Settings"));
    EXPECT_EQ(
        HotkeyBinding::keptSentence(QStringLiteral("Ctrl+Alt+K"), QStringLiteral("Alt+Space")),
        QStringLiteral(
            "Ctrl+Alt+K is used by another program \u2014 Alt+Space stays your shortcut."));
}

} // namespace
} // namespace quillmark

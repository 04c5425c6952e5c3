// What a keyboard promises its callers, held against the fake that the typing service's unit
// tests can use and against the real XTest keyboard typing into a real text field.
#include "desktop/TextInjector.h"
#include "desktop/x11/XTestKeyboard.h"
#include "support/FakeKeyboard.h"
#include "support/KeyReceiverProcess.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

struct FakeSide {
    FakeKeyboard keyboard;
    bool ready() { return true; }
    QString arrived(const QString&) { return keyboard.field; }
};

struct RealSide {
    XTestKeyboard keyboard;
    KeyReceiverProcess receiver{QStringLiteral(KEY_RECEIVER_PATH), {QStringLiteral("--multiline")}};
    bool ready() { return keyboard.isAvailable() && receiver.waitUntilReady(); }
    QString arrived(const QString& expected) { return receiver.waitForText(expected); }
};

template <typename Side> class KeyboardContractTest : public ::testing::Test {
public:
    void type(const QString& text)
    {
        const QStringList clusters = graphemeClusters(text);
        side.keyboard.prepareCharacters(clusters);
        for (const QString& cluster : clusters)
            side.keyboard.typeCharacter(cluster);
    }
    Side side;
};

using Sides = ::testing::Types<FakeSide, RealSide>;
TYPED_TEST_SUITE(KeyboardContractTest, Sides);

TYPED_TEST(KeyboardContractTest, EachCharacterArrivesAsItIs)
{
    ASSERT_TRUE(this->side.ready());
    // Combining marks, an emoji of several code points, and CR LF as one line break.
    const QString text =
        QStringLiteral("Grüße e\u0301 ✓ 日本 \U0001F468\u200D\U0001F469\u200D\U0001F467\r\nline");
    const QString expected =
        QStringLiteral("Grüße e\u0301 ✓ 日本 \U0001F468\u200D\U0001F469\u200D\U0001F467\nline");
    this->type(text);
    EXPECT_EQ(this->side.arrived(expected), expected);
}

TYPED_TEST(KeyboardContractTest, PreparingTypesNothingAndKeysAct)
{
    ASSERT_TRUE(this->side.ready());
    this->side.keyboard.prepareCharacters({QStringLiteral("x"), QStringLiteral("ü")});
    this->type(QStringLiteral("ab"));
    EXPECT_EQ(this->side.arrived(QStringLiteral("ab")), QStringLiteral("ab"));
    this->side.keyboard.pressKey(XK_BackSpace, KeyModifier::none);
    this->side.keyboard.pressKey(XK_Return, KeyModifier::none);
    this->side.keyboard.pressKey(XK_c, KeyModifier::shift);
    this->side.keyboard.pressKey(XK_a, KeyModifier::control); // select all: no text
    this->side.keyboard.pressKey(XK_End, KeyModifier::none);
    EXPECT_EQ(this->side.arrived(QStringLiteral("a\nC")), QStringLiteral("a\nC"));
}

} // namespace
} // namespace quillmark::testing

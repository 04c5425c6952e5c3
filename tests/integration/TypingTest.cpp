// Typing, key presses and pasting into a real window (a text field in another process) on the
// test X server.
#include "core/QtScheduler.h"
#include "desktop/QtClipboard.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11Focus.h"
#include "desktop/x11/XTestKeyboard.h"
#include "support/KeyReceiverProcess.h"
#include "support/WaitFor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QRasterWindow>
#include <QThread>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// The receiving window, in a process of its own.
class Receiver : public KeyReceiverProcess {
public:
    Receiver() : KeyReceiverProcess(QStringLiteral(KEY_RECEIVER_PATH)) {}
};

class TypingTest : public ::testing::Test {
public:
    TextInjector injector{keyboard, clipboard, focus, scheduler,
                          [](std::chrono::milliseconds pause) { QThread::msleep(pause.count()); }};

    XTestKeyboard keyboard;
    QtClipboard clipboard;
    X11Focus focus;
    QtScheduler scheduler;
};

TEST_F(TypingTest, ExactlyTheTextArrives)
{
    ASSERT_TRUE(injector.ensureAccessibilityPermission(false)) << "the test X server has XTEST";
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    const QString text =
        QStringLiteral("Hello, World! h\u00e9llo w\u00f6rld \u2713 \u65e5\u672c \U0001F44D ~`|{}");
    injector.typeText(text);
    EXPECT_EQ(receiver.waitForText(text), text);
}

TEST_F(TypingTest, KeyCombinationsActOnTheField)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    injector.typeText(QStringLiteral("abcd"));
    ASSERT_EQ(receiver.waitForText(QStringLiteral("abcd")), QStringLiteral("abcd"));
    injector.performKeys(
        {KeyAction{QStringLiteral("left"), {}, 2}, KeyAction{QStringLiteral("backspace"), {}, 1}});
    EXPECT_EQ(receiver.waitForText(QStringLiteral("acd")), QStringLiteral("acd"))
        << "two to the left, then one back";
    injector.performKeys({KeyAction{QStringLiteral("a"), {QStringLiteral("cmd")}, 1},
                          KeyAction{QStringLiteral("delete"), {}, 1}});
    EXPECT_EQ(receiver.waitForText(QString()), QString()) << "select all, then delete";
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
    injector.typeText(text);
    EXPECT_EQ(receiver.waitForText(text), text);
    waitFor([] { return false; }, 300ms); // past the restore
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->text(), QStringLiteral("what the user had"));
    EXPECT_EQ(after->html(), QStringLiteral("<b>what the user had</b>"));
    EXPECT_EQ(after->data(QStringLiteral("image/png")), QByteArray("\x89PNG\r\n\x1a\n", 8));

    // A copy made while the paste is under way is the newer one: it stays.
    injector.typeText(text);
    QGuiApplication::clipboard()->setText(QStringLiteral("copied meanwhile"));
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied meanwhile"));
}

TEST_F(TypingTest, AGermanLayoutTypesCorrectly)
{
    QProcess::execute(QStringLiteral("setxkbmap"),
                      {QStringLiteral("-layout"), QStringLiteral("de")});
    Receiver receiver;
    ASSERT_TRUE(receiver.waitUntilReady());
    // z and y swap places, umlauts have keys of their own, @ and the euro sign need AltGr.
    const QString text = QStringLiteral("zy äöü ß @€ Zy");
    injector.typeText(text);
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
    QGuiApplication::clipboard()->setText(QStringLiteral("mine again")); // the helper ends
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
    own.requestActivate();
    ASSERT_TRUE(waitFor([&] { return focus.ownWindowIsActive(); }, 5s));
    // The window manager gets 0.2 s to hand the focus back; on a loaded machine it can take
    // longer, and then nothing is typed (never into Quillmark). Such a try is repeated.
    bool arrived = false;
    for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
        if (!focus.ownWindowIsActive()) {
            own.requestActivate();
            ASSERT_TRUE(waitFor([&] { return focus.ownWindowIsActive(); }, 5s));
        }
        injector.typeText(QStringLiteral("back"));
        arrived = receiver.waitForText(QStringLiteral("back")) == u"back";
        if (!arrived) {
            ASSERT_TRUE(receiver.text().isEmpty()) << "nothing went astray";
        }
    }
    EXPECT_TRUE(arrived);
}

} // namespace
} // namespace quillmark::testing

// Quillmark on one machine, end to end, with real programs only: the live reference gateway
// (speech recognition, the command agent, speech synthesis, local sign-in), the identity
// emulator, the built program on the X server with its window manager, the sound server's
// virtual microphone and speaker, and the session bus with the keyring. A person's part is
// played through XTEST, espeak-ng into the microphone and parec at the speaker's monitor; the
// program is read through `quillmarkctl status --watch`.
#include "VoiceLoop.h"

#include "X11Windows.h"
#include "support/KeyReceiverProcess.h"
#include "support/WaitFor.h"

#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Long enough for a turn on a loaded machine (the speech, 3 s of silence, recognition).
constexpr auto turnLimit = 60s;

VoiceLoopPrograms programs()
{
    return {QStringLiteral(QUILLMARK_PATH), QStringLiteral(QUILLMARKCTL_PATH),
            QStringLiteral(QUILLMARK_GATEWAY_PATH), QStringLiteral(SCRIPTED_BROWSER_PATH)};
}

bool hasRow(StatusWatch& status, const QString& role, const QString& text)
{
    for (const StatusWatch::Row& row : status.transcript()) {
        if (row.role == role && row.text.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

/// Waits until a turn is open and its audio reaches the gateway: what is said now is heard.
bool turnHeard(VoiceLoop& loop)
{
    return waitFor(
        [&] {
            return loop.status().flag(QStringLiteral("IsListening")) && loop.gatewayHearsTheTurn();
        },
        turnLimit);
}

/// Waits for a reply to be spoken to its end: the program speaks, then stops speaking.
bool replySpokenSince(StatusWatch& status, Clock::time_point since)
{
    return waitFor(
        [&] {
            const QStringList speaking = status.valuesSince(QStringLiteral("IsSpeaking"), since);
            return speaking.contains(u"true") && speaking.last() == u"false";
        },
        turnLimit);
}

TEST(VoiceLoopTest, ASpokenSessionFromSignInToSignOut)
{
    ASSERT_EQ(VoiceLoop::missingServices(), QString());
    VoiceLoop loop(programs());
    ASSERT_TRUE(loop.startGateway());
    ASSERT_TRUE(loop.startProgram());
    StatusWatch& status = loop.status();

    // Signed out, the hot key's toggle signs in through the browser; the first sign-in shows
    // onboarding, and finishing it opens the first hands-free turn.
    ASSERT_TRUE(loop.signIn()) << loop.explain().toStdString();
    EXPECT_EQ(status.value(QStringLiteral("UserEmail")), VoiceLoop::accountEmail());
    ASSERT_TRUE(loop.finishOnboarding());
    ASSERT_TRUE(waitFor([&] { return status.flag(QStringLiteral("IsListening")); }))
        << loop.explain().toStdString();

    // The application the person works in comes to the front.
    KeyReceiverProcess receiver(QStringLiteral(KEY_RECEIVER_PATH), {}, loop.environment());
    ASSERT_TRUE(receiver.waitUntilReady());

    {
        SCOPED_TRACE("a spoken command: typed into the window in front, answered aloud");
        ASSERT_TRUE(turnHeard(loop)) << loop.explain().toStdString();
        const Clock::time_point said = Clock::now();
        ASSERT_TRUE(loop.microphone().say(QStringLiteral("type hello world")));
        ASSERT_TRUE(receiver.waitForLength(11, turnLimit)) << loop.explain().toStdString();
        EXPECT_EQ(receiver.text(), u"hello world");
        ASSERT_TRUE(replySpokenSince(status, said)) << loop.explain().toStdString();
        EXPECT_TRUE(hasRow(status, QStringLiteral("user"), QStringLiteral("type hello world")))
            << loop.explain().toStdString();
        EXPECT_TRUE(hasRow(status, QStringLiteral("assistant"), QStringLiteral("hello world")))
            << loop.explain().toStdString();
        EXPECT_TRUE(loop.speaker().firstSoundSince(said).has_value());
        // The reply done, the status says so and the next turn opens by itself.
        EXPECT_TRUE(waitFor([&] { return status.flag(QStringLiteral("IsListening")); }));
        EXPECT_TRUE(status.valuesSince(QStringLiteral("StatusText"), said).contains(u"Ready"))
            << status.valuesSince(QStringLiteral("StatusText"), said).join(u" | ").toStdString();
    }

    {
        SCOPED_TRACE("the hot key during a reply: the speaker falls silent, a turn opens");
        ASSERT_TRUE(turnHeard(loop)) << loop.explain().toStdString();
        const Clock::time_point said = Clock::now();
        ASSERT_TRUE(loop.microphone().say(QStringLiteral("what can you do")));
        ASSERT_TRUE(waitFor([&] { return status.flag(QStringLiteral("IsSpeaking")); }, turnLimit))
            << loop.explain().toStdString();
        ASSERT_TRUE(waitFor([&] { return loop.speaker().firstSoundSince(said).has_value(); }));
        const Clock::time_point pressed = Clock::now();
        loop.pressHotkey();
        // The program stops speaking and the speaker falls silent (how soon is measured by
        // tests/e2e/soak --barge-ins; here it is only shown).
        EXPECT_TRUE(waitFor([&] { return !status.flag(QStringLiteral("IsSpeaking")); }));
        ASSERT_TRUE(waitFor([&] { return loop.speaker().silentFor(300ms); }));
        const auto lastSound = loop.speaker().lastSound();
        ASSERT_TRUE(lastSound.has_value());
        std::printf("barge-in: last sound %lld ms after the hot key\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::max(*lastSound, pressed) - pressed)
                                               .count()));
        EXPECT_TRUE(waitFor([&] { return status.flag(QStringLiteral("IsListening")); }));
        EXPECT_TRUE(waitFor([&] {
            for (const QJsonObject& entry : loop.gateway().record()) {
                if (entry.value(QStringLiteral("message")).toString().contains(u"barge_in"))
                    return true;
            }
            return false;
        }));
        // The turn the hot key opened hears the next command.
        ASSERT_TRUE(turnHeard(loop)) << loop.explain().toStdString();
        const Clock::time_point again = Clock::now();
        ASSERT_TRUE(loop.microphone().say(QStringLiteral("highlight the top left")));
        ASSERT_TRUE(replySpokenSince(status, again)) << loop.explain().toStdString();
        EXPECT_TRUE(
            hasRow(status, QStringLiteral("user"), QStringLiteral("highlight the top left")));
    }

    {
        SCOPED_TRACE("a typed message gets a spoken answer");
        // A second start brings the panel to the front; the composer is above the talk panel.
        QProcess second;
        second.setProcessEnvironment(loop.environment());
        second.start(QStringLiteral(QUILLMARK_PATH), {});
        ASSERT_TRUE(second.waitForFinished(60000));
        const Clock::time_point sent = Clock::now();
        ASSERT_TRUE(loop.sendFromComposer(180, 213, QStringLiteral("hello there")));
        ASSERT_TRUE(waitFor([&] {
            return hasRow(status, QStringLiteral("user"), QStringLiteral("hello there"));
        })) << loop.explain().toStdString();
        ASSERT_TRUE(replySpokenSince(status, sent)) << loop.explain().toStdString();
        EXPECT_TRUE(loop.speaker().firstSoundSince(sent).has_value());
    }

    {
        SCOPED_TRACE("the gateway killed mid-turn: the program reconnects and the next turn works");
        ASSERT_TRUE(turnHeard(loop)) << loop.explain().toStdString();
        ASSERT_TRUE(loop.microphone().say(QStringLiteral("type hello world")));
        waitFor([&] { return !loop.microphone().isSaying(); }, turnLimit);
        const quint16 port = loop.gateway().port();
        loop.gateway().kill();
        ASSERT_TRUE(
            waitFor([&] { return status.value(QStringLiteral("Connection")) != u"Connected"; }));
        ASSERT_TRUE(loop.startGateway(port));
        ASSERT_TRUE(waitFor(
            [&] {
                return status.value(QStringLiteral("Connection")) == u"Connected" &&
                       status.flag(QStringLiteral("IsListening"));
            },
            turnLimit))
            << loop.explain().toStdString();
        const qsizetype typed = receiver.text().size();
        ASSERT_TRUE(turnHeard(loop)) << loop.explain().toStdString();
        const Clock::time_point said = Clock::now();
        ASSERT_TRUE(loop.microphone().say(QStringLiteral("type hello world")));
        ASSERT_TRUE(receiver.waitForLength(typed + 11, turnLimit)) << loop.explain().toStdString();
        EXPECT_TRUE(receiver.text().endsWith(u"hello world"));
        EXPECT_TRUE(replySpokenSince(status, said));
    }

    {
        SCOPED_TRACE("sign-out, then quit at once: nothing left in the keyring");
        // The panel's sign-out button is at its bottom-right corner.
        QProcess second;
        second.setProcessEnvironment(loop.environment());
        second.start(QStringLiteral(QUILLMARK_PATH), {});
        ASSERT_TRUE(second.waitForFinished(60000));
        ASSERT_TRUE(waitFor([&] { return loop.clickPanelFromBottomRight(29, 22); }));
        ASSERT_TRUE(waitFor([&] { return !status.flag(QStringLiteral("IsSignedIn")); }))
            << loop.explain().toStdString();
        EXPECT_FALSE(status.flag(QStringLiteral("IsListening")));
        // The keyring's deletion may still be on its way when the sign-out shows; the program
        // ends only once it has arrived.
        loop.quitProgram();
        EXPECT_EQ(loop.program()->exitStatus(), QProcess::NormalExit);
        QProcess token;
        token.setProcessEnvironment(loop.environment());
        token.start(QStringLiteral(QUILLMARKCTL_PATH), {QStringLiteral("token")});
        ASSERT_TRUE(token.waitForFinished(30000));
        EXPECT_EQ(token.exitCode(), 1);
        EXPECT_EQ(token.readAllStandardOutput().trimmed().toStdString(),
                  "no token: Not signed in.");
    }
}

} // namespace
} // namespace quillmark::testing

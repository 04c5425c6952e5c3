// Listening turns: opening and closing, the silence rule, hands-free mode, barge-in,
// screenshots and typed messages.
#include "AppStateFixture.h"
#include "core/StatusText.h"

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

// A second start while listening changes nothing: there is one hello, one audio start and one
// empty, non-final transcript row.
TEST_F(AppStateTest, ATurnOpensOnceAndClosesWithEndAudio)
{
    AppState& s = makeReady();
    s.startListening();
    s.startListening();
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(s.statusText(), QStringLiteral("Listening\u2026"));
    // The orb's activity is 1.0 while listening and 0.6 while thinking.
    EXPECT_FLOAT_EQ(s.orbActivity(), 1.0f);
    ASSERT_EQ(s.transcript().size(), 1);
    EXPECT_TRUE(s.transcript()[0].text.isEmpty());
    EXPECT_FALSE(s.transcript()[0].isFinal);
    EXPECT_EQ(*services.log,
              QStringList({QStringLiteral("backend.send hello"), QStringLiteral("audio.start")}));
    const ClientMessage::Hello* hello = lastHello();
    ASSERT_NE(hello, nullptr);
    // The hello carries a 36-character session id, 16 kHz pcm_s16le audio and the format in force.
    EXPECT_EQ(hello->sessionId.size(), 36);
    EXPECT_EQ(hello->sampleRate, 16000);
    EXPECT_EQ(hello->encoding, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(hello->format, TypeFormat::plaintext);

    s.stopListening();
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(s.statusText(), QStringLiteral("Thinking\u2026"));
    EXPECT_FLOAT_EQ(s.orbActivity(), 0.6f);
    // mid(2) skips the two entries logged when the turn opened. Closing stops the microphone
    // before end_audio is sent.
    EXPECT_EQ(services.log->mid(2), QStringList({QStringLiteral("audio.stop"),
                                                 QStringLiteral("backend.send end_audio")}));

    services.log->clear();
    s.stopListening();
    EXPECT_TRUE(services.log->isEmpty()) << "stopping while idle sends nothing";
}

// The second turn gets a different session id. The format is read when a turn opens, so a change
// between turns shows in the next hello.
TEST_F(AppStateTest, EachTurnHasItsOwnSessionAndTheFormatInForce)
{
    AppState& s = makeReady();
    s.startListening();
    const QString first = lastHello()->sessionId;
    s.stopListening();
    s.setFormat(TypeFormat::markdown);
    s.startListening();
    EXPECT_NE(lastHello()->sessionId, first);
    EXPECT_EQ(lastHello()->format, TypeFormat::markdown);
}

// Without an input device the turn is refused before anything is sent, started or added to the
// transcript.
TEST_F(AppStateTest, NoInputDeviceOpensNoTurn)
{
    AppState& s = makeReady();
    platform.audioDevices->hasInput = false;
    s.startListening();
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(s.statusText(), StatusText::noInputDevice());
    EXPECT_TRUE(services.log->isEmpty());
    EXPECT_TRUE(s.transcript().isEmpty());
}

// When the microphone fails to start, the hello already sent gets no end_audio and the placeholder
// row is dropped. No silence check is left behind, so ten more seconds send nothing.
TEST_F(AppStateTest, MicrophoneFailureAbandonsTheTurn)
{
    AppState& s = makeReady();
    services.audio->failure = Failure{QStringLiteral("Microphone access was denied.")};
    s.startListening();
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(s.statusText(), QStringLiteral("Mic error: Microphone access was denied."));
    EXPECT_TRUE(s.transcript().isEmpty()) << "the empty placeholder is taken away";
    EXPECT_EQ(sentTypes(), QStringList{QStringLiteral("hello")}) << "no end_audio follows";
    scheduler.advance(10s);
    EXPECT_EQ(sentTypes(), QStringList{QStringLiteral("hello")});
}

TEST_F(AppStateTest, ListeningChangesAreAnnouncedOnceTheTurnIsComplete)
{
    // What a view connected to isListeningChanged reads: the turn's status, its row and its
    // silence check are in place by then, on opening, on closing and on a microphone failure.
    AppState& s = makeReady();
    QStringList seen;
    // The handler snapshots the state when the signal fires, including the scheduler's active
    // timer count, where the one timer is the silence check.
    QObject::connect(&s, &AppState::isListeningChanged, [&] {
        seen.append(QStringLiteral("%1 %2 rows %3 timers %4")
                        .arg(s.isListening())
                        .arg(s.statusText())
                        .arg(s.transcript().size())
                        .arg(scheduler.activeTimerCount()));
    });
    s.startListening();
    s.stopListening();
    services.audio->failure = Failure{QStringLiteral("denied")};
    s.startListening();
    // The third line counts two rows, the first turn's and the new placeholder. The failure then
    // drops the placeholder, leaving one.
    EXPECT_EQ(seen, QStringList({QStringLiteral("1 Listening\u2026 rows 1 timers 1"),
                                 QStringLiteral("0 Thinking\u2026 rows 1 timers 0"),
                                 QStringLiteral("1 Listening\u2026 rows 2 timers 1"),
                                 QStringLiteral("0 Mic error: denied rows 1 timers 0")}))
        << seen.join(u'|').toStdString();
    EXPECT_EQ(scheduler.activeTimerCount(), 0u) << "no silence check outlives a failed start";
}

// Unlike a failed start, a microphone lost mid-turn sends end_audio, and no later timer sends
// more.
TEST_F(AppStateTest, AMicrophoneLostDuringTheTurnEndsIt)
{
    AppState& s = makeReady();
    s.startListening();
    const Failure noInput{StatusText::noInputDevice()};
    services.audio->lose(noInput);
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(s.statusText(), StatusText::micError(noInput.description));
    EXPECT_EQ(sentTypes(), QStringList({QStringLiteral("hello"), QStringLiteral("end_audio")}))
        << "the gateway answers what it heard before";
    scheduler.advance(10s);
    EXPECT_EQ(sentTypes().size(), 2);

    // A late report about a run that is over changes nothing for the next turn.
    s.startListening();
    ASSERT_TRUE(s.isListening());
    // A failure reported after a new turn has opened belongs to the earlier run and leaves this
    // turn listening.
    services.audio->onFailure(noInput);
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(s.statusText(), StatusText::listening());
}

// A press while the agent speaks first sends barge_in and stops playback, then opens the turn as
// usual.
TEST_F(AppStateTest, StartingATurnWhileTheAgentSpeaksBargesInFirst)
{
    AppState& s = makeReady();
    eventJson(R"({"type":"speak_start"})");
    services.log->clear();
    services.hotkey->press();
    EXPECT_FALSE(s.isSpeaking());
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(
        *services.log,
        QStringList({QStringLiteral("backend.send barge_in"), QStringLiteral("tts.stopImmediately"),
                     QStringLiteral("backend.send hello"), QStringLiteral("audio.start")}));
}

// Silence is checked on ticks every 250 ms, and the turn closes at the first tick at least 3 s
// after the last voice. With voice at 0.1 s, the 3.0 s tick sees 2.9 s, and the 3.25 s tick sees
// 3.15 s and closes.
TEST_F(AppStateTest, SilenceClosesTheTurnAtTheFirstTickThreeSecondsAfterTheLastVoice)
{
    AppState& s = makeReady();
    s.startListening();
    scheduler.advance(100ms);
    level(0.02f); // voice at t = 0.1 s
    // A level of 0.0 does not count as voice, so the last voice stays at 0.1 s.
    level(0.0f);
    scheduler.advance(2900ms); // t = 3.0 s: the tick at 3.0 s sees only 2.9 s of silence
    EXPECT_TRUE(s.isListening());
    scheduler.advance(249ms); // t = 3.249 s
    EXPECT_TRUE(s.isListening());
    scheduler.advance(1ms); // the tick at 3.25 s
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(sentTypes().last(), QStringLiteral("end_audio"));
    EXPECT_EQ(scheduler.activeTimerCount(), 0u) << "the silence check ends with the turn";
}

// The voice at 0.25 s and the tick at 3.25 s are exactly 3.0 s apart, and that closes the turn, so
// the comparison includes 3 s.
TEST_F(AppStateTest, SilenceExactlyThreeSecondsAfterVoiceOnATickCloses)
{
    AppState& s = makeReady();
    s.startListening();
    scheduler.advance(250ms);
    level(0.5f); // voice exactly on the tick at 0.25 s
    scheduler.advance(2999ms);
    EXPECT_TRUE(s.isListening());
    scheduler.advance(1ms); // the tick at 3.25 s is 3.0 s after the voice
    EXPECT_FALSE(s.isListening());
}

// 0.019 does not count as voice while 0.02 does, so ten seconds of such levels record no voice and
// do not close the turn.
TEST_F(AppStateTest, ATurnWithoutVoiceNeverClosesBySilence)
{
    AppState& s = makeReady();
    s.startListening();
    for (int i = 0; i < 100; ++i) {
        level(0.019f);
        scheduler.advance(100ms);
    }
    EXPECT_TRUE(s.isListening());
}

// makeReady with hands-free on opens a turn once connected. Switching hands-free off stops the
// silence check, so thirty silent seconds after voice leave the turn open.
TEST_F(AppStateTest, TurningHandsFreeOffStopsTheSilenceCheckOfTheOpenTurn)
{
    AppState& s = makeReady(/*autoListen=*/true);
    ASSERT_TRUE(s.isListening()) << "hands-free opened a turn when connected";
    level(0.3f);
    s.setAutoListen(false);
    scheduler.advance(30s);
    EXPECT_TRUE(s.isListening()) << "the turn now ends only when the user ends it";
    s.stopListening();
    EXPECT_FALSE(s.isListening());
}

TEST_F(AppStateTest, HandsFreeOpensTheNextTurnWhenSpeechEnds)
{
    // After a manual stop, speak_start keeps the turn closed and speak_end opens the next one.
    AppState& s = makeReady(/*autoListen=*/true);
    s.stopListening();
    eventJson(R"({"type":"speak_start"})");
    EXPECT_FALSE(s.isListening());
    eventJson(R"({"type":"speak_end"})");
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(s.statusText(), StatusText::listening());
}

// Each case spoils one condition of a ready hands-free state, and maybeAutoStartListening then
// opens no turn.
TEST_F(AppStateTest, HandsFreeConditionsAreEachRequired)
{
    const struct {
        const char* name;
        std::function<void(AppStateTest&, AppState&)> spoil;
    } cases[] = {
        {"hands-free off", [](AppStateTest&, AppState& s) { s.setAutoListen(false); }},
        {"signed out",
         [](AppStateTest& t, AppState&) {
             t.services.auth->report(false);
             t.scheduler.runPending();
         }},
        {"speaking", [](AppStateTest& t, AppState&) { t.eventJson(R"({"type":"speak_start"})"); }},
        {"not connected",
         [](AppStateTest& t, AppState&) {
             t.connectionChanges(BackendConnectionState::connecting());
         }},
        {"not onboarded",
         [](AppStateTest& t, AppState&) { t.settings->store().remove(SettingsKey::didOnboard); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's state is destroyed before makeReady builds a new one.
        state.reset();
        AppState& s = makeReady(/*autoListen=*/true);
        s.stopListening();
        c.spoil(*this, s);
        s.maybeAutoStartListening();
        EXPECT_FALSE(s.isListening());
    }
}

// With screen vision on but no screen permission, no capture is asked for and hello goes out at
// once.
TEST_F(AppStateTest, ScreenVisionWithoutPermissionSendsHelloAtOnce)
{
    AppState& s = makeReady();
    s.setScreenVisionEnabled(true);
    s.startListening();
    EXPECT_EQ(sentTypes(), QStringList{QStringLiteral("hello")});
    EXPECT_FALSE(services.log->contains(QStringLiteral("screen.capture")));
}

// With permission, the status and row show at once, but hello waits for the capture. An image is
// sent as screen before hello, and a failed capture sends hello alone.
TEST_F(AppStateTest, AScreenshotPrecedesTheTurnsHello)
{
    AppState& s = makeReady();
    s.setScreenVisionEnabled(true);
    platform.screen->permitted = true;
    for (const std::optional<QString>& image :
         {std::optional(QStringLiteral("/9j/")), std::optional<QString>()}) {
        services.backend->sent.clear();
        s.startListening();
        EXPECT_EQ(s.statusText(), StatusText::listening()) << "status and row show at once";
        EXPECT_TRUE(sentTypes().isEmpty());
        scheduler.runPending();
        ASSERT_EQ(platform.screen->pending.size(), 1u);
        platform.screen->finish(image);
        const QStringList expected =
            image ? QStringList{QStringLiteral("screen"), QStringLiteral("hello")}
                  : QStringList{QStringLiteral("hello")};
        EXPECT_EQ(sentTypes(), expected);
        EXPECT_TRUE(services.audio->capturing);
        s.stopListening();
    }
    // Only the second pass's hello and end_audio remain, since the list is cleared at each pass.
    EXPECT_EQ(services.backend->sent.size(), 2);
}

// Stopping first sends end_audio. The screenshot that finishes later is still sent, but no hello
// follows and no audio.start is logged.
TEST_F(AppStateTest, StoppingBeforeTheScreenshotIsReadySendsNoHello)
{
    AppState& s = makeReady();
    s.setScreenVisionEnabled(true);
    platform.screen->permitted = true;
    s.startListening();
    scheduler.runPending();
    s.stopListening();
    EXPECT_EQ(sentTypes(), QStringList{QStringLiteral("end_audio")});
    platform.screen->finish(QStringLiteral("/9j/"));
    EXPECT_EQ(sentTypes(), QStringList({QStringLiteral("end_audio"), QStringLiteral("screen")}));
    EXPECT_FALSE(services.log->contains(QStringLiteral("audio.start")));
}

TEST_F(AppStateTest, ALateScreenshotOfAnEarlierTurnDoesNotOpenTheNewOne)
{
    AppState& s = makeReady();
    s.setScreenVisionEnabled(true);
    platform.screen->permitted = true;
    s.startListening();
    scheduler.runPending();
    s.stopListening();
    s.startListening(); // a new turn while the first screenshot is still being taken
    scheduler.runPending();
    ASSERT_EQ(platform.screen->pending.size(), 2u);
    // The first finish completes the first turn's capture, which opens nothing; the second
    // completes the open turn's and sends its hello.
    platform.screen->finish(std::nullopt); // the first turn's
    EXPECT_EQ(sentTypes().count(QStringLiteral("hello")), 0);
    platform.screen->finish(std::nullopt); // the open turn's
    EXPECT_EQ(sentTypes().count(QStringLiteral("hello")), 1);
    EXPECT_TRUE(s.isListening());
}

// Whitespace-only text is ignored. Otherwise the text is trimmed, a speaking agent is barged in
// first, and the message becomes a final row with the status Thinking.
TEST_F(AppStateTest, TypedMessages)
{
    AppState& s = makeReady();
    s.sendText(QStringLiteral(" \n\t "));
    EXPECT_TRUE(services.log->isEmpty());
    EXPECT_TRUE(s.transcript().isEmpty());

    s.startListening();
    eventJson(R"({"type":"speak_start"})");
    services.log->clear();
    s.sendText(QStringLiteral("  book a table \n"));
    EXPECT_EQ(*services.log, QStringList({QStringLiteral("backend.send barge_in"),
                                          QStringLiteral("tts.stopImmediately"),
                                          QStringLiteral("backend.send text")}));
    EXPECT_EQ(services.backend->sent.last(),
              ClientMessage::text(QStringLiteral("book a table"), true));
    EXPECT_EQ(s.transcript().last().text, QStringLiteral("book a table"));
    EXPECT_TRUE(s.transcript().last().isFinal);
    EXPECT_EQ(s.statusText(), StatusText::thinking());
    EXPECT_TRUE(s.isListening()) << "a typed message leaves the open turn open";
}

// The typed row shows at once, while screen and then text wait for the capture.
TEST_F(AppStateTest, TypedMessageWithScreenshot)
{
    AppState& s = makeReady();
    s.setScreenVisionEnabled(true);
    platform.screen->permitted = true;
    services.backend->sent.clear();
    s.sendText(QStringLiteral("what is this?"));
    EXPECT_EQ(s.transcript().size(), 1);
    EXPECT_TRUE(sentTypes().isEmpty());
    scheduler.runPending();
    platform.screen->finish(QStringLiteral("/9j/"));
    EXPECT_EQ(sentTypes(), QStringList({QStringLiteral("screen"), QStringLiteral("text")}));
}

// Signed out, a typed message asks for a sign-in and is neither sent nor kept.
TEST_F(AppStateTest, TypedMessageWhileSignedOutStartsSignInAndIsNotKept)
{
    AppState& s = make();
    s.sendText(QStringLiteral("hello"));
    scheduler.runPending();
    EXPECT_EQ(services.auth->pendingSignIns.size(), 1u);
    EXPECT_TRUE(services.backend->sent.isEmpty());
    EXPECT_TRUE(s.transcript().isEmpty());
}

} // namespace
} // namespace quillmark::testing

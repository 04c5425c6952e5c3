// What the state does with gateway events and connection changes.
#include "AppStateFixture.h"
#include "core/StatusText.h"

namespace quillmark::testing {
namespace {

using Role = TranscriptEntry::Role;
using Kind = TranscriptEntry::Kind;

TEST_F(AppStateTest, TranscriptsFillTheTurnsRowAndTheFinalOneClosesIt)
{
    AppState& s = makeReady();
    s.startListening();
    // Interim transcripts replace the text of the open user row rather than adding rows. The final
    // one marks that row final.
    eventJson(R"({"type":"transcript","text":"open the"})");
    eventJson(R"({"type":"transcript","text":"open the door"})");
    eventJson(R"({"type":"transcript","text":"Open the door.","final":true})");
    ASSERT_EQ(s.transcript().size(), 1);
    EXPECT_EQ(s.transcript()[0].text, QStringLiteral("Open the door."));
    EXPECT_TRUE(s.transcript()[0].isFinal);

    // The final flag closed the first row, so the next interim transcript starts a second,
    // non-final user row.
    eventJson(R"({"type":"transcript","text":"late"})");
    ASSERT_EQ(s.transcript().size(), 2) << "no open user row: a new one";
    EXPECT_EQ(s.transcript()[1].role, Role::user);
    EXPECT_FALSE(s.transcript()[1].isFinal);
}

TEST_F(AppStateTest, AssistantTextUpdatesOneRowPerExchange)
{
    AppState& s = makeReady();
    // sendText adds the user row, so the reply lands at index 1. Each assistant_text replaces that
    // row's text in full, and nothing marks it final.
    s.sendText(QStringLiteral("first question"));
    eventJson(R"({"type":"assistant_text","text":"Thinking about"})");
    eventJson(R"({"type":"assistant_text","text":"The answer."})");
    ASSERT_EQ(s.transcript().size(), 2);
    EXPECT_EQ(s.transcript()[1].text, QStringLiteral("The answer."));
    EXPECT_EQ(s.transcript()[1].role, Role::assistant);
    EXPECT_FALSE(s.transcript()[1].isFinal);

    // The next question's reply gets a row of its own; the first answer stays.
    s.sendText(QStringLiteral("second question"));
    // The second sendText adds row 2 and its reply becomes row 3, leaving the first answer at row
    // 1 untouched.
    eventJson(R"({"type":"assistant_text","text":"Second answer."})");
    ASSERT_EQ(s.transcript().size(), 4);
    EXPECT_EQ(s.transcript()[1].text, QStringLiteral("The answer."));
    EXPECT_EQ(s.transcript()[3].text, QStringLiteral("Second answer."));
}

TEST_F(AppStateTest, TypeEventTypesTheTextAndRecordsAFoldedNote)
{
    AppState& s = makeReady();
    // Only the event with text reaches the injector, as the filtered log holds a single typeText.
    // The empty one with a label types nothing, yet both add an assistant note.
    eventJson(R"({"type":"type","text":"Dear Sam,","format":"markdown"})");
    eventJson(R"({"type":"type","text":"","label":"Subject line"})");
    EXPECT_EQ(services.log->filter(QStringLiteral("injector.")),
              QStringList{QStringLiteral("injector.typeText Dear Sam,")});
    ASSERT_EQ(s.transcript().size(), 2);

    const TranscriptEntry& draft = s.transcript()[0];
    EXPECT_EQ(draft.role, Role::assistant);
    EXPECT_EQ(draft.kind, Kind::typed);
    // With no label, the note shows the fixed text "a draft" and keeps the typed content apart.
    // The format comes from the event's format field, and the note starts final and folded.
    EXPECT_EQ(draft.text, QStringLiteral("a draft"));
    EXPECT_FALSE(draft.typedLabel.has_value());
    EXPECT_EQ(draft.typedContent, QStringLiteral("Dear Sam,"));
    EXPECT_EQ(draft.typedFormat, TypeFormat::markdown);
    EXPECT_TRUE(draft.isFinal);
    EXPECT_FALSE(draft.expanded);

    const TranscriptEntry& labelled = s.transcript()[1];
    // With a label, the label is both the shown text and typedLabel, and the content stays empty.
    EXPECT_EQ(labelled.text, QStringLiteral("Subject line"));
    EXPECT_EQ(labelled.typedLabel, QStringLiteral("Subject line"));
    EXPECT_TRUE(labelled.typedContent.isEmpty());

    // Unfolding and folding by id; an unknown id changes nothing.
    s.toggleTypedNote(draft.id);
    EXPECT_TRUE(s.transcript()[0].expanded);
    const QList<TranscriptEntry> before = s.transcript();
    // A random id leaves the whole transcript equal to the copy taken before, so the lookup
    // matches by id alone.
    s.toggleTypedNote(QUuid::createUuid());
    EXPECT_EQ(s.transcript(), before);
    s.toggleTypedNote(s.transcript()[0].id);
    EXPECT_FALSE(s.transcript()[0].expanded);
}

TEST_F(AppStateTest, ATextThatCouldNotBeTypedIsMarkedAndTheStatusSaysWhy)
{
    AppState& s = makeReady();
    // Three requests queue in the fake injector without finishing. The two type events have added
    // notes already, and the key event adds none.
    eventJson(R"({"type":"type","text":"first"})");
    eventJson(R"({"type":"type","text":"second","label":"Reply"})");
    eventJson(R"({"type":"key","actions":[{"key":"a"}]})");
    ASSERT_EQ(services.injector->pending.size(), 3u);
    ASSERT_EQ(s.transcript().size(), 2) << "the notes are there while the typing goes on";
    const TranscriptEntry reply = s.transcript()[1];
    EXPECT_FALSE(reply.notTyped);

    int edits = 0;
    QObject::connect(&s, &AppState::transcriptChanged, [&] { ++edits; });
    // The fake finishes requests oldest first. The first type succeeds, and the second, labelled
    // Reply, fails.
    services.injector->finish();
    services.injector->finish(Failure{QStringLiteral("the window went away.")});
    EXPECT_FALSE(s.transcript()[0].notTyped);
    TranscriptEntry expected = reply;
    expected.notTyped = true;
    // Only notTyped flips on the failed note. The counter shows one transcriptChanged for the two
    // finishes, so the success emits none.
    EXPECT_EQ(s.transcript()[1], expected) << "only the outcome changes";
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(s.statusText(), QStringLiteral("Couldn't type: the window went away."));

    // The third pending request is the key press, so its failure uses the key-press wording and
    // adds no row.
    services.injector->finish(Failure{QStringLiteral("no window.")});
    EXPECT_EQ(s.statusText(), QStringLiteral("Couldn't press the keys: no window."));
    EXPECT_EQ(s.transcript().size(), 2) << "keys add no row";

    // What is under way when the state goes is given up as it goes, not told to it later.
    eventJson(R"({"type":"type","text":"late"})");
    // The pending queue is empty right after the reset, with no finish call needed.
    state.reset();
    EXPECT_TRUE(services.injector->pending.empty());
}

TEST_F(AppStateTest, ALateFailureLeavesAStatusSetSinceAlone)
{
    AppState& s = makeReady();
    eventJson(R"({"type":"type","text":"hello"})");
    eventJson(R"({"type":"key","actions":[{"key":"a"}]})");
    s.startListening();
    ASSERT_EQ(s.statusText(), StatusText::listening());
    // Both failures arrive after startListening set the listening status, so neither may overwrite
    // it, while the failed note is still marked.
    services.injector->finish(Failure{QStringLiteral("the window went away.")});
    services.injector->finish(Failure{QStringLiteral("no window.")});
    EXPECT_EQ(s.statusText(), StatusText::listening()) << "the turn that opened is newer";
    EXPECT_TRUE(s.isListening());
    EXPECT_TRUE(s.transcript()[0].notTyped) << "the note still says so";

    // Set again to the same text, the status is still newer than the request.
    s.stopListening();
    // The new request comes after stopListening. startListening then sets the same listening text
    // again after the request, and that later setting still wins over the failure.
    eventJson(R"({"type":"type","text":"again"})");
    s.startListening();
    services.injector->finish(Failure{QStringLiteral("the window went away.")});
    EXPECT_EQ(s.statusText(), StatusText::listening());
}

TEST_F(AppStateTest, ALateFailureShowsOverTheReadyAtTheEndOfAReply)
{
    // The agent presses keys and says so; its short reply ends before the presses fail.
    AppState& s = makeReady();
    s.startListening();
    s.stopListening();
    // A key press and then a type are queued before the reply. speak_start and speak_end set the
    // ready status after both requests, yet each failure still replaces it, unlike the listening
    // status in the previous test.
    eventJson(R"({"type":"key","actions":[{"key":"backspace","repeatCount":500}]})");
    eventJson(R"({"type":"type","text":"hello"})");
    eventJson(R"({"type":"speak_start","sampleRate":22050})");
    eventJson(R"({"type":"speak_end"})");
    ASSERT_EQ(s.statusText(), StatusText::ready());
    // The key press was queued first, so it fails first and its wording shows. The type's failure
    // then shows in turn.
    services.injector->finish(Failure{QStringLiteral("another window came to the front.")});
    EXPECT_EQ(s.statusText(),
              QStringLiteral("Couldn't press the keys: another window came to the front."));
    services.injector->finish(Failure{QStringLiteral("another window came to the front.")});
    EXPECT_EQ(s.statusText(), QStringLiteral("Couldn't type: another window came to the front."));
}

TEST_F(AppStateTest, WhatTheInjectorHoldsIsGivenUpBeforeTheStateGoes)
{
    // The state holds the last reference to the injector.
    makeReady();
    eventJson(R"({"type":"type","text":"hello"})");
    eventJson(R"({"type":"key","actions":[{"key":"a"}]})");
    // Dropping the fixture's reference leaves the state as the only holder. The exact log shows
    // that the pending requests are cancelled with closingText before the injector is destroyed.
    services.injector.reset();
    state.reset();
    EXPECT_EQ(*services.log,
              QStringList({QStringLiteral("injector.typeText hello"),
                           QStringLiteral("injector.performKeys 1"),
                           QStringLiteral("injector.cancelPending ") + TextInjecting::closingText(),
                           QStringLiteral("injector.destroyed")}));
}

TEST_F(AppStateTest, WhatTheAgentAskedForIsGivenUpAtSignOutOrWhenTheLinkGoes)
{
    AppState& s = makeReady();
    // Each case queues a type and a key press and then changes the link. It expects a single
    // cancelPending with the lost-link text, the last note marked not typed, and the case's
    // status.
    const QString lost =
        QStringLiteral("injector.cancelPending ") + TextInjecting::connectionLostText();
    const struct {
        BackendConnectionState connection;
        QString status;
    } cases[] = {
        {BackendConnectionState::failed(QStringLiteral("Connection reset")),
         StatusText::disconnected(QStringLiteral("Connection reset"))},
        {BackendConnectionState::unauthorized(), StatusText::notAuthorized()},
        // Where the link's change says nothing, the reason shows.
        {BackendConnectionState::connecting(),
         StatusText::couldNotPressKeys(TextInjecting::connectionLostText())},
        {BackendConnectionState::disconnected(),
         StatusText::couldNotPressKeys(TextInjecting::connectionLostText())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        eventJson(R"({"type":"type","text":"hello"})");
        eventJson(R"({"type":"key","actions":[{"key":"a"}]})");
        connectionChanges(c.connection);
        EXPECT_TRUE(services.injector->pending.empty());
        EXPECT_EQ(services.log->filter(QStringLiteral("injector.cancelPending")),
                  QStringList{lost});
        EXPECT_TRUE(s.transcript().last().notTyped);
        EXPECT_EQ(s.statusText(), c.status);
        // Reconnecting and clearing the log after each case lets the next case's cancel be checked
        // alone.
        connectionChanges(BackendConnectionState::connected());
        services.log->clear();
    }

    eventJson(R"({"type":"type","text":"hello"})");
    // A signed-out report cancels with signedOutText instead. runPending lets the queued sign-out
    // handling run before the checks.
    services.auth->report(false);
    scheduler.runPending();
    EXPECT_TRUE(services.injector->pending.empty());
    EXPECT_TRUE(services.log->contains(QStringLiteral("injector.cancelPending ") +
                                       TextInjecting::signedOutText()));
    EXPECT_TRUE(s.transcript().last().notTyped);
    EXPECT_EQ(s.statusText(), StatusText::signInToBegin());
}

TEST_F(AppStateTest, DesktopActionEventsReachTheirServices)
{
    AppState& s = makeReady();
    // The repeat field gives the second action a count of 3, while the first, without it, expects
    // a count of 1. The modifiers list passes through as given.
    eventJson(
        R"({"type":"key","actions":[{"key":"a","modifiers":["cmd"]},{"key":"delete","repeat":3}]})");
    eventJson(R"({"type":"highlight","x":0.1,"y":0.2,"width":0.3,"height":0.4,"durationMs":800})");
    eventJson(R"({"type":"notify","title":"Done","body":"Sent the email.","spoken":true})");

    EXPECT_EQ(services.injector->keys,
              QList<KeyAction>({KeyAction{QStringLiteral("a"), {QStringLiteral("cmd")}, 1},
                                KeyAction{QStringLiteral("delete"), {}, 3}}));
    // The highlight's coordinates, size and duration reach the service unchanged, and the
    // notification gets the title and the body.
    EXPECT_TRUE(services.log->contains(QStringLiteral("highlight.show 0.1 0.2 0.3 0.4 800")));
    EXPECT_TRUE(services.log->contains(QStringLiteral("notifications.post Done|Sent the email.")));
    ASSERT_EQ(s.transcript().size(), 1);
    // The notify body becomes one final assistant message row. It is compared field by field, with
    // the id copied from the row itself since it cannot be known ahead.
    EXPECT_EQ(s.transcript()[0], (TranscriptEntry{s.transcript()[0].id,
                                                  Role::assistant,
                                                  QStringLiteral("Sent the email."),
                                                  true,
                                                  Kind::message,
                                                  std::nullopt,
                                                  {},
                                                  TypeFormat::plaintext,
                                                  false}));
    // The notify title becomes the status text.
    EXPECT_EQ(s.statusText(), QStringLiteral("Done"));
}

TEST_F(AppStateTest, SpeechStartsAndEnds)
{
    AppState& s = makeReady();
    // speak_start makes the output audible before tts.begin is given the event's sample rate, and
    // it drives the orb activity to full.
    eventJson(R"({"type":"speak_start","sampleRate":22050})");
    EXPECT_TRUE(s.isSpeaking());
    EXPECT_FLOAT_EQ(s.orbActivity(), 1.0f);
    EXPECT_EQ(*services.log, QStringList({QStringLiteral("devices.ensureCurrentOutputAudible"),
                                          QStringLiteral("tts.begin 22050")}));

    // speak_end closes the utterance and, with nothing left playing in the fake, ends speaking and
    // restores the ready status.
    eventJson(R"({"type":"speak_end"})");
    EXPECT_FALSE(s.isSpeaking());
    EXPECT_EQ(services.log->last(), QStringLiteral("tts.endUtterance"));
    EXPECT_EQ(s.statusText(), StatusText::ready());
}

// Speech comes faster than it plays: after speak_end the player still holds the rest of the
// reply. The reply lasts until it has played out; meanwhile it can be interrupted, and hands-free
// does not open the microphone over it.
TEST_F(AppStateTest, AReplyLastsUntilItHasPlayedOut)
{
    // Passing true gives a state with a turn already open, so the turn is stopped before the reply
    // starts.
    AppState& s = makeReady(true);
    ASSERT_TRUE(s.isListening());
    s.stopListening();
    eventJson(R"({"type":"speak_start"})");
    // With playing set, the fake player reports that it still holds audio, so speak_end alone does
    // not end the reply.
    services.tts->playing = true;
    eventJson(R"({"type":"speak_end"})");
    EXPECT_TRUE(s.isSpeaking());
    EXPECT_FALSE(s.isListening()) << "no turn opens over the reply";
    // playOut reports the end of playback. runPending then runs what the state queued in response,
    // which ends speaking and lets hands-free open the turn.
    services.tts->playOut();
    scheduler.runPending();
    EXPECT_FALSE(s.isSpeaking());
    EXPECT_TRUE(s.isListening()) << "hands-free opens the next turn once the reply is heard";

    // The hot key while the rest of a reply plays interrupts it.
    s.stopListening();
    eventJson(R"({"type":"speak_start"})");
    services.tts->playing = true;
    eventJson(R"({"type":"speak_end"})");
    services.log->clear();
    // Toggling during playback sends barge_in, stops the player at once and opens a turn in the
    // same call.
    s.toggleListening();
    EXPECT_TRUE(services.log->contains(QStringLiteral("backend.send barge_in")));
    EXPECT_TRUE(services.log->contains(QStringLiteral("tts.stopImmediately")));
    EXPECT_FALSE(s.isSpeaking());
    EXPECT_TRUE(s.isListening());
    services.tts->playOut(); // a late report of the stopped reply changes nothing
    scheduler.runPending();
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(s.statusText(), StatusText::listening());
}

// A turn is heard by the connection that got its hello. When that connection goes down the turn
// ends; hands-free opens a new one, with its own hello, once the link is back. A turn opened
// while the link is still being made is kept: its hello goes out on that link.
TEST_F(AppStateTest, ATurnEndsWithTheConnectionThatHeardIt)
{
    AppState& s = makeReady(true);
    ASSERT_TRUE(s.isListening());
    services.log->clear();
    // A failed link ends the open turn. The microphone stops, and the log must hold no end_audio.
    connectionChanges(BackendConnectionState::failed(QStringLiteral("connection reset")));
    EXPECT_FALSE(s.isListening());
    EXPECT_TRUE(services.log->contains(QStringLiteral("audio.stop")));
    EXPECT_FALSE(services.log->contains(QStringLiteral("backend.send end_audio")))
        << "no link to say it on";
    EXPECT_EQ(s.statusText(), StatusText::disconnected(QStringLiteral("connection reset")));

    connectionChanges(BackendConnectionState::connecting());
    // The turn opened while connecting survives the switch to connected. sentTypes lists a single
    // hello.
    s.startListening(); // the hot key while the link is made again
    ASSERT_TRUE(s.isListening());
    connectionChanges(BackendConnectionState::connected());
    EXPECT_TRUE(s.isListening()) << "a turn opened while connecting is kept";
    EXPECT_EQ(sentTypes(), QStringList{QStringLiteral("hello")}) << "one turn since the first";

    // A turn whose hello went to an attempt that fails ends with it too.
    connectionChanges(BackendConnectionState::failed(QStringLiteral("reset")));
    connectionChanges(BackendConnectionState::connecting());
    s.startListening();
    ASSERT_TRUE(s.isListening());
    // The attempt that carried this turn's hello fails, and the turn ends with it.
    connectionChanges(BackendConnectionState::failed(QStringLiteral("refused")));
    EXPECT_FALSE(s.isListening());
}

// A turn opened while there is no link at all (between two attempts) gets its hello again from
// the next attempt, ahead of its audio.
TEST_F(AppStateTest, ATurnOpenedWithNoLinkIsHeardByTheNextAttempt)
{
    AppState& s = makeReady();
    // The link has failed, yet startListening still opens a turn. Its session id is kept so the
    // re-sent hello can be matched to it.
    connectionChanges(BackendConnectionState::failed(QStringLiteral("reset")));
    s.startListening();
    ASSERT_TRUE(s.isListening());
    const QString sessionId = lastHello()->sessionId;
    services.backend->sent.clear();
    // With sent cleared, connecting alone must produce exactly one hello. Connected must add none,
    // so it is sent once per attempt.
    connectionChanges(BackendConnectionState::connecting());
    ASSERT_EQ(sentTypes(), QStringList{QStringLiteral("hello")});
    EXPECT_EQ(lastHello()->sessionId, sessionId) << "the same turn";
    connectionChanges(BackendConnectionState::connected());
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(sentTypes(), QStringList{QStringLiteral("hello")}) << "sent once";
}

// The link goes down in the middle of a reply: what has arrived plays out, then the reply is over
// and hands-free opens the next turn once the link is back.
TEST_F(AppStateTest, AReplyCutByTheLinkEndsOnceWhatArrivedHasPlayed)
{
    AppState& s = makeReady(true);
    s.stopListening();
    eventJson(R"({"type":"speak_start"})");
    services.tts->playing = true;
    // The failure closes the utterance at once, since tts.endUtterance is the last log entry, but
    // speaking lasts until the fake reports playOut.
    connectionChanges(BackendConnectionState::failed(QStringLiteral("reset")));
    EXPECT_TRUE(s.isSpeaking());
    EXPECT_EQ(services.log->last(), QStringLiteral("tts.endUtterance"));
    services.tts->playOut();
    scheduler.runPending();
    EXPECT_FALSE(s.isSpeaking());
    connectionChanges(BackendConnectionState::connecting());
    // Hands-free opens a turn only after the link is back, and not while it is down.
    connectionChanges(BackendConnectionState::connected());
    EXPECT_TRUE(s.isListening());
}

TEST_F(AppStateTest, SpeakEndDuringAnOpenTurnKeepsListening)
{
    AppState& s = makeReady();
    s.startListening();
    // Speech starting during an open turn leaves it open. Ending speech restores the listening
    // status, not ready.
    eventJson(R"({"type":"speak_start"})");
    EXPECT_TRUE(s.isListening()) << "speech does not close the turn";
    eventJson(R"({"type":"speak_end"})");
    EXPECT_FALSE(s.isSpeaking());
    EXPECT_TRUE(s.isListening());
    EXPECT_EQ(s.statusText(), StatusText::listening());
}

TEST_F(AppStateTest, ErrorEventsSetTheStatusOnly)
{
    AppState& s = makeReady();
    s.startListening();
    const struct {
        const char* json;
        bool hasMicrophone;
        QString status;
    } cases[] = {
        {R"({"type":"error","code":"stt_error","message":"x"})", true,
         StatusText::didNotCatchThat()},
        {R"({"type":"error","code":"stt_error"})", false, StatusText::noInputDevice()},
        {R"({"type":"error","code":"rate_limited","message":"Slow down"})", true,
         QStringLiteral("Error [rate_limited]: Slow down")},
        {R"({"type":"error","code":"STT_ERROR"})", true, QStringLiteral("Error [STT_ERROR]: ")},
        {R"({"type":"error"})", true, QStringLiteral("Error [unknown]: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        platform.audioDevices->hasInput = c.hasMicrophone;
        eventJson(c.json);
        EXPECT_EQ(s.statusText(), c.status);
    }
    // Only the status changes: the turn stays open and the transcript keeps just the turn's row.
    EXPECT_TRUE(s.isListening()) << "an error leaves the turn open";
    EXPECT_EQ(s.transcript().size(), 1) << "and adds no row";
}

TEST_F(AppStateTest, BillingKeepsTheLastSnapshot)
{
    AppState& s = makeReady();
    // The snapshot's fields are read as given, and billingVariant wraps the same value for the
    // views.
    eventJson(
        R"({"type":"billing","balanceUsd":4.5,"subscriptionActive":true,"currentPeriodEnd":1.7e9})");
    ASSERT_TRUE(s.billing().has_value());
    EXPECT_DOUBLE_EQ(s.billing()->balanceUsd, 4.5);
    EXPECT_TRUE(s.billing()->subscriptionActive);
    EXPECT_EQ(s.billing()->currentPeriodEnd, 1.7e9);
    EXPECT_EQ(s.billingVariant().value<BillingInfo>(), *s.billing());
    // pong, ready and an unknown type leave the snapshot and the ready status as they were.
    eventJson(R"({"type":"pong"})");
    eventJson(R"({"type":"ready","userId":"u"})");
    eventJson(R"({"type":"mystery"})");
    EXPECT_DOUBLE_EQ(s.billing()->balanceUsd, 4.5);
    EXPECT_EQ(s.statusText(), StatusText::ready());
}

TEST_F(AppStateTest, ConnectionChangesSetTheStatus)
{
    // While signed out, every connection change is stored. Connected and connecting leave the
    // sign-in status, while unauthorized and failed replace it, and disconnected keeps the earlier
    // failure text.
    AppState& s = make();
    connectionChanges(BackendConnectionState::connected());
    EXPECT_EQ(s.connection(), BackendConnectionState::connected());
    EXPECT_EQ(s.statusText(), StatusText::signInToBegin()) << "signed out: status unchanged";

    const struct {
        BackendConnectionState connection;
        QString status;
    } cases[] = {
        {BackendConnectionState::connecting(), StatusText::signInToBegin()},
        {BackendConnectionState::unauthorized(),
         QStringLiteral("Not authorized \u2014 sign in again")},
        {BackendConnectionState::failed(QStringLiteral("Connection refused")),
         QStringLiteral("Disconnected: Connection refused")},
        {BackendConnectionState::disconnected(),
         QStringLiteral("Disconnected: Connection refused")},
    };
    for (const auto& c : cases) {
        connectionChanges(c.connection);
        EXPECT_EQ(s.connection(), c.connection);
        EXPECT_EQ(s.statusText(), c.status);
    }

    // Once signed in, a connected link sets the ready status, even right after a failure.
    services.auth->report(true, QStringLiteral("ada@example.com"));
    scheduler.runPending();
    connectionChanges(BackendConnectionState::failed(QStringLiteral("x")));
    connectionChanges(BackendConnectionState::connected());
    EXPECT_EQ(s.statusText(), StatusText::ready());
}

} // namespace
} // namespace quillmark::testing

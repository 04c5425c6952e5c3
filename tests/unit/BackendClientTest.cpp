// The gateway client's rules, against a fake socket and the manual clock.
#include "backend/BackendClient.h"

#include "support/FakeWebSocket.h"
#include "support/ManualScheduler.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

// Turns a connection state into one string. Only failed carries its message, so tests can assert a
// whole sequence of reports with one comparison.
QString stateText(const BackendConnectionState& state)
{
    using Kind = BackendConnectionState::Kind;
    switch (state.kind) {
    case Kind::failed:
        return QStringLiteral("failed: ") + state.message;
    case Kind::disconnected:
        return QStringLiteral("disconnected");
    case Kind::connecting:
        return QStringLiteral("connecting");
    case Kind::connected:
        return QStringLiteral("connected");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    }
    // Reached only for a kind value outside the listed enumerators.
    return {};
}

class BackendClientTest : public ::testing::Test {
public:
    // Records each report, event and audio size in arrival order, so the tests can check both
    // counts and ordering.
    BackendClientTest()
    {
        client.onConnectionChange = [this](const BackendConnectionState& state) {
            reports.append(stateText(state));
        };
        client.onEvent = [this](const ServerMessage& event) { events.append(event); };
        client.onAudio = [this](const QByteArray& audio) { audioSizes.append(audio.size()); };
    }

    /// Connects with a token source that answers when the test says so.
    void connectPending()
    {
        // Keeps the completion callback, so the test decides when the token arrives and with what.
        // Each call by the client counts as one token request.
        client.connect([this](std::function<void(TokenResult)> done) {
            ++tokenRequests;
            pendingToken = std::move(done);
        });
    }
    /// Connects with a token source that always answers "token-N" at once.
    void connectWithTokens()
    {
        client.connect([this](std::function<void(TokenResult)> done) {
            // The counter makes each token distinct: the first attempt sends token-1, the next
            // token-2.
            done(QStringLiteral("token-%1").arg(++tokenRequests));
        });
    }
    /// Connects and lets the gateway say hello on the socket.
    FakeWebSocket& connectAndGreet()
    {
        connectWithTokens();
        FakeWebSocket& socket = connector->last();
        // The client counts a socket as connected only after its first message. This ready text
        // completes the connection, which also resets the backoff counter.
        socket.onText(R"({"type":"ready"})");
        return socket;
    }

    ManualScheduler scheduler;
    // Shared with the client. It keeps every socket the client opens, and last() is the newest.
    std::shared_ptr<FakeWebSocketConnector> connector = std::make_shared<FakeWebSocketConnector>();
    BackendClient client{scheduler, connector};
    QStringList reports;
    QList<ServerMessage> events;
    QList<qsizetype> audioSizes;
    int tokenRequests = 0;
    std::function<void(TokenResult)> pendingToken;
};

TEST_F(BackendClientTest, OpensWithTheBearerTokenAndIsConnectedOnlyAfterTheFirstMessage)
{
    client.setEndpoint(QUrl(QStringLiteral("wss://gateway.example.org/v1/stream")));
    connectWithTokens();
    ASSERT_EQ(connector->sockets.size(), 1u);
    FakeWebSocket& socket = connector->last();
    EXPECT_EQ(socket.url, QUrl(QStringLiteral("wss://gateway.example.org/v1/stream")));
    // The token travels in the socket's Authorization header with the Bearer scheme.
    EXPECT_EQ(socket.authorization, QByteArray("Bearer token-1"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("connecting")});

    socket.onBinary(QByteArray(480, '\0')); // speech before any speak_start is passed on
    socket.onText(R"({"type":"speak_start","sampleRate":16000})");
    EXPECT_EQ(reports, QStringList({QStringLiteral("connecting"), QStringLiteral("connected")}));
    EXPECT_EQ(audioSizes, QList<qsizetype>{480});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].as<ServerMessage::SpeakStart>()->sampleRate, 16000);
}

TEST_F(BackendClientTest, ConnectAgainReplacesTheSocketAndIgnoresTheOldOnesLateClose)
{
    FakeWebSocket& first = connectAndGreet();
    connectWithTokens();
    // Replacing a socket closes the old one with 1001 before the new one opens with a fresh token.
    EXPECT_EQ(first.closedWith, 1001);
    ASSERT_EQ(connector->sockets.size(), 2u);
    EXPECT_EQ(connector->last().authorization, QByteArray("Bearer token-2"));
    reports.clear();
    // Everything the old socket does from now on (close, failure, message) must be ignored: no
    // reports and no reconnect, even after a minute.
    first.onPeerClose(1000, {});
    first.onFailure(QStringLiteral("gone"));
    first.onText(R"({"type":"pong"})");
    scheduler.advance(60s);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u',').toStdString();
    EXPECT_EQ(connector->sockets.size(), 2u) << "no reconnect came from the old socket";
}

TEST_F(BackendClientTest, TokenFailuresRetryOnTheBackoffSchedule)
{
    client.connect([this](std::function<void(TokenResult)> done) {
        ++tokenRequests;
        done(Failure{QStringLiteral("Not signed in.")});
    });
    EXPECT_EQ(reports, QStringList({QStringLiteral("connecting"),
                                    QStringLiteral("failed: Not signed in.")}));
    // Expected waits between token attempts: doubling from 1 s and capped at 30 s. Each step
    // checks that nothing happens 1 ms early, and that exactly one request is made at the delay.
    const int delays[] = {1, 2, 4, 8, 30, 30, 30};
    for (int delay : delays) {
        SCOPED_TRACE(delay);
        const int before = tokenRequests;
        scheduler.advance(std::chrono::seconds(delay) - 1ms);
        EXPECT_EQ(tokenRequests, before);
        scheduler.advance(1ms);
        EXPECT_EQ(tokenRequests, before + 1);
        EXPECT_EQ(
            reports.mid(reports.size() - 2),
            QStringList({QStringLiteral("connecting"), QStringLiteral("failed: Not signed in.")}));
    }
    EXPECT_TRUE(connector->sockets.empty());
    // Every failure replaces the pending retry, so the timer count stays at one.
    EXPECT_EQ(scheduler.activeTimerCount(), 1u) << "one reconnect timer, never two";
}

TEST_F(BackendClientTest, ATokenThatNeverComesIsAFailureAndTheNextAttemptAsksAgain)
{
    connectPending();
    // tokenTimeout is the 40 seconds named in the failure text. The report must come exactly when
    // it runs out, not 1 ms before.
    scheduler.advance(BackendClient::tokenTimeout - 1ms);
    EXPECT_EQ(reports, QStringList{QStringLiteral("connecting")});
    scheduler.advance(1ms);
    EXPECT_EQ(reports, QStringList({QStringLiteral("connecting"),
                                    QStringLiteral("failed: no sign-in token came within 40 "
                                                   "seconds")}));
    // Moving the callback out means pendingToken afterwards holds only the next attempt's
    // callback, so the late answer here belongs to the timed-out attempt.
    std::function<void(TokenResult)> late = std::move(pendingToken);
    late(QStringLiteral("late token"));
    EXPECT_TRUE(connector->sockets.empty()) << "the late token opens nothing";

    // The retry follows the 1 s first backoff step and asks for a new token.
    scheduler.advance(1s);
    EXPECT_EQ(tokenRequests, 2);
    EXPECT_EQ(reports.last(), QStringLiteral("connecting"));
    pendingToken(QStringLiteral("t"));
    ASSERT_EQ(connector->sockets.size(), 1u);
    scheduler.advance(10min);
    EXPECT_EQ(reports.last(), QStringLiteral("connecting")) << "no time-out once the token came";
}

TEST_F(BackendClientTest, RefusedTokenIsUnauthorizedOnceWithoutRetryInBothPaths)
{
    // Covers both ways a 4001 close can show up: a close notification, or a receive failure with
    // peerCode set followed by the late close notification of the same close. Each must give
    // exactly one unauthorized report and no reconnect.
    for (const bool asClose : {true, false}) {
        SCOPED_TRACE(asClose ? "close notification" : "receive failure");
        reports.clear();
        FakeWebSocket& socket = connectAndGreet();
        reports.clear();
        if (asClose) {
            socket.onPeerClose(4001, "unauthorized");
        } else {
            socket.peerCode = 4001;
            socket.onFailure(QStringLiteral("The remote host closed the connection"));
            socket.onPeerClose(4001, {}); // the late notification of the same close
        }
        EXPECT_EQ(reports, QStringList{QStringLiteral("unauthorized")});
        const std::size_t sockets = connector->sockets.size();
        scheduler.advance(10min);
        EXPECT_EQ(connector->sockets.size(), sockets);
        EXPECT_EQ(reports, QStringList{QStringLiteral("unauthorized")});
    }
}

TEST_F(BackendClientTest, GatewayClosesBecomeFailuresWithTheReasonOrTheCode)
{
    // A normal 1000 close with no reason, and a reason the client does not report as text, both
    // fall back to the code. A UTF-8 reason is reported as text.
    const struct {
        int code;
        QByteArray reason;
        QString report;
    } cases[] = {
        {1000, {}, QStringLiteral("failed: connection closed (1000)")},
        {1011, "agent crashed \xe2\x80\x94 sorry",
         QStringLiteral("failed: agent crashed \u2014 sorry")},
        {1008, "\xff\xfe", QStringLiteral("failed: connection closed (1008)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FakeWebSocket& socket = connectAndGreet();
        reports.clear();
        socket.onPeerClose(c.code, c.reason);
        EXPECT_EQ(reports, QStringList{c.report});
        // After the peer's close, the client closes its own side with 1006.
        EXPECT_EQ(socket.closedWith, 1006);
        // The socket had greeted us, so the counter was reset: the retry comes after 1 second.
        const std::size_t sockets = connector->sockets.size();
        scheduler.advance(999ms);
        EXPECT_EQ(connector->sockets.size(), sockets);
        scheduler.advance(1ms);
        EXPECT_EQ(connector->sockets.size(), sockets + 1);
        EXPECT_EQ(reports.last(), QStringLiteral("connecting"));
        client.disconnect();
    }
}

TEST_F(BackendClientTest, AReceiverThatReconnectsAtAFailureKeepsItsNewSocket)
{
    // The failure is reported once the retry is scheduled, so a connect from inside the report
    // replaces that retry instead of being torn down by it a second later.
    const struct {
        const char* name;
        std::function<void(BackendClientTest&)> fail;
    } cases[] = {
        {"receive failure",
         [](BackendClientTest& t) { t.connector->last().onFailure(QStringLiteral("reset")); }},
        {"gateway close", [](BackendClientTest& t) { t.connector->last().peerCloses(1011); }},
        {"token failure",
         [](BackendClientTest& t) { t.pendingToken(Failure{QStringLiteral("offline")}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectPending();
        pendingToken(QStringLiteral("t"));
        connector->last().onText(R"({"type":"ready"})");
        // In the token case a second pending attempt replaces the connected socket, and that
        // attempt's token failure then drives the report.
        if (std::string_view(c.name) == "token failure")
            connectPending(); // the next attempt waits for its token
        bool reconnected = false;
        // Connects again only at the first failure report, using tokens that arrive at once, so
        // the new socket opens inside the report.
        client.onConnectionChange = [&](const BackendConnectionState& state) {
            if (state.kind == BackendConnectionState::Kind::failed && !reconnected) {
                reconnected = true;
                connectWithTokens();
            }
        };
        c.fail(*this);
        ASSERT_TRUE(reconnected);
        const std::size_t sockets = connector->sockets.size();
        scheduler.advance(10min);
        EXPECT_EQ(connector->sockets.size(), sockets) << "no second attempt";
        // A close code of 0 shows that the retry never closed the socket opened from inside the
        // report.
        EXPECT_EQ(connector->last().closedWith, 0);
        client.onConnectionChange = nullptr;
        client.disconnect();
    }
}

TEST_F(BackendClientTest, AReceiverThatDisconnectsOrReconnectsAtConnectingEndsThatAttempt)
{
    const struct {
        const char* name;
        bool reconnect;
        QStringList reports;
    } cases[] = {
        {"disconnect", false, {QStringLiteral("connecting"), QStringLiteral("disconnected")}},
        {"connect again", true, {QStringLiteral("connecting"), QStringLiteral("connecting")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        tokenRequests = 0;
        bool acted = false;
        client.onConnectionChange = [&](const BackendConnectionState& state) {
            reports.append(stateText(state));
            // Acts only on the first connecting report. exchange returns the old flag and sets it,
            // so any later report is only recorded.
            if (state.kind != BackendConnectionState::Kind::connecting ||
                std::exchange(acted, true))
                return;
            if (c.reconnect)
                connectPending();
            else
                client.disconnect();
        };
        connectPending();
        // A disconnect inside the connecting report stops the token request. A connect inside it
        // replaces the outer attempt, so only the inner attempt asks for a token.
        EXPECT_EQ(tokenRequests, c.reconnect ? 1 : 0) << "one token fetch for the one attempt";
        if (c.reconnect) {
            pendingToken(QStringLiteral("t"));
            EXPECT_EQ(connector->sockets.size(), 1u);
        }
        scheduler.advance(10min);
        EXPECT_EQ(reports, c.reports) << "no late token time-out";
        client.onConnectionChange = nullptr;
        client.disconnect();
        connector->sockets.clear();
    }
}

TEST_F(BackendClientTest, BackoffGrowsUntilASocketDeliversAMessage)
{
    connectWithTokens();
    // The first failure schedules its retry after 1 s.
    connector->last().onFailure(QStringLiteral("Connection refused"));
    EXPECT_EQ(reports.last(), QStringLiteral("failed: Connection refused"));
    scheduler.advance(1s);
    connector->last().onFailure(QStringLiteral("Connection refused"));
    // After the second failure the retry waits 2 s, so one second later only the second socket
    // exists.
    scheduler.advance(1s);
    EXPECT_EQ(connector->sockets.size(), 2u) << "the second retry waits 2 seconds";
    scheduler.advance(1s);
    ASSERT_EQ(connector->sockets.size(), 3u);
    // A message on the third socket resets the counter, so its failure retries after 1 s again.
    connector->last().onText(R"({"type":"ready"})");
    connector->last().onFailure(QStringLiteral("reset"));
    scheduler.advance(1s);
    EXPECT_EQ(connector->sockets.size(), 4u) << "the first message reset the counter";
}

TEST_F(BackendClientTest, OneSocketFailureGivesOneReportAndOneTimer)
{
    FakeWebSocket& socket = connectAndGreet();
    // Two frames are queued. Only the first is handed to the socket, because each send waits for
    // the previous one to complete.
    client.sendAudio(QByteArray(3200, '\1'));
    client.sendAudio(QByteArray(3200, '\2'));
    reports.clear();
    // The send and the receive both fail for the same break. The client must merge them into one
    // report and one retry timer.
    socket.completeSend(QStringLiteral("Broken pipe")); // the send fails...
    socket.onFailure(QStringLiteral("Broken pipe"));    // ...and so does the receive
    EXPECT_EQ(reports, QStringList{QStringLiteral("failed: Broken pipe")});
    EXPECT_EQ(scheduler.activeTimerCount(), 1u);
    EXPECT_EQ(socket.sent.size(), 1u) << "the queued frame is not sent on a dead socket";
}

TEST_F(BackendClientTest, MessagesWithoutASocketAreDroppedSilently)
{
    client.send(ClientMessage::endAudio()); // never connected
    connectPending();
    client.sendAudio(QByteArray(3200, '\0'));         // waiting for the token...
    pendingToken(Failure{QStringLiteral("offline")}); // ...that does not come
    client.send(ClientMessage::ping());               // backing off
    scheduler.advance(1s);
    pendingToken(QStringLiteral("t")); // the next attempt opens a socket with none of it
    ASSERT_EQ(connector->sockets.size(), 1u);
    FakeWebSocket& socket = connector->last();
    socket.onFailure(QStringLiteral("reset"));
    client.send(ClientMessage::ping()); // backing off again
    scheduler.advance(999ms);
    // Nothing sent while there was no open socket reached it: not the early messages, and not the
    // ping after its failure.
    EXPECT_TRUE(socket.sent.empty());
}

// A turn that opens while the connection is still fetching its token (the program has just
// started with a stored session) keeps its hello and first audio: the socket takes them first.
TEST_F(BackendClientTest, WhatIsSentWhileTheTokenIsFetchedGoesFirstOnTheSocket)
{
    connectPending();
    client.send(ClientMessage::hello(QStringLiteral("s"), 16000, QStringLiteral("pcm_s16le"),
                                     TypeFormat::plaintext));
    client.sendAudio(QByteArray(3200, '\1'));
    bool allSent = false;
    // Registered before any socket exists. It is answered with no error once all three queued
    // messages have completed.
    client.whenAllSent([&](std::optional<QString> error) { allSent = !error; });
    pendingToken(QStringLiteral("t"));
    FakeWebSocket& socket = connector->last();
    socket.onText(QByteArrayLiteral(R"({"type":"ready"})"));
    client.send(ClientMessage::endAudio());
    // Each completion releases the next send, so sent grows by one at a time: hello, then the
    // audio, then end_audio.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(socket.sent.size(), std::size_t(i + 1));
        socket.completeSend();
    }
    // The answer to whenAllSent comes through the scheduler, not from inside completeSend.
    scheduler.runPending();
    const auto typeOf = [&](std::size_t i) {
        return QJsonDocument::fromJson(socket.sent[i].data).object().value(u"type").toString();
    };
    EXPECT_EQ(typeOf(0), u"hello");
    EXPECT_TRUE(socket.sent[1].binary);
    EXPECT_EQ(typeOf(2), u"end_audio");
    EXPECT_TRUE(allSent);
}

TEST_F(BackendClientTest, SendsLeaveInOrderEachAfterThePreviousCompleted)
{
    FakeWebSocket& socket = connectAndGreet();
    client.send(ClientMessage::hello(QStringLiteral("s"), 16000, QStringLiteral("pcm_s16le"),
                                     TypeFormat::plaintext));
    client.sendAudio(QByteArray(3200, '\0'));
    client.send(ClientMessage::endAudio());
    ASSERT_EQ(socket.sent.size(), 1u) << "the second send waits for the first";
    socket.completeSend();
    ASSERT_EQ(socket.sent.size(), 2u);
    EXPECT_TRUE(socket.sent[1].binary);
    socket.completeSend();
    ASSERT_EQ(socket.sent.size(), 3u);
    // end_audio goes out as exactly this JSON text.
    EXPECT_EQ(socket.sent[2].data, QByteArray(R"({"type":"end_audio"})"));
    socket.completeSend();
    // After the last completion nothing more is queued, so sent stays at three.
    EXPECT_EQ(socket.sent.size(), 3u);
}

TEST_F(BackendClientTest, WhenAllSentAnswersOnceTheQueueIsEmptyOrWhyItNeverWillBe)
{
    // The answer is nullopt on success. Otherwise it is the reason: the reset text, the gateway's
    // close reason, or a fixed text when disconnect drops the queue.
    const struct {
        const char* name;
        std::function<void(BackendClientTest&)> end;
        std::optional<QString> answer;
    } cases[] = {
        {"the last send completes",
         [](BackendClientTest& t) { t.connector->last().completeSend(); }, std::nullopt},
        {"the socket breaks",
         [](BackendClientTest& t) {
             t.connector->last().peerResets(QStringLiteral("Broken pipe"));
         },
         QStringLiteral("Broken pipe")},
        {"the gateway closes",
         [](BackendClientTest& t) { t.connector->last().peerCloses(1011, "agent crashed"); },
         QStringLiteral("agent crashed")},
        {"disconnect", [](BackendClientTest& t) { t.client.disconnect(); },
         QStringLiteral("the connection was closed before everything was sent")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWebSocket& socket = connectAndGreet();
        client.sendAudio(QByteArray(3200, '\0'));
        client.send(ClientMessage::endAudio());
        QList<std::optional<QString>> answers;
        client.whenAllSent([&](std::optional<QString> error) { answers.append(error); });
        // Completing the audio send leaves end_audio in flight, so there is no answer yet.
        socket.completeSend();
        scheduler.runPending();
        EXPECT_TRUE(answers.isEmpty()) << "end_audio is still on its way";
        c.end(*this);
        scheduler.runPending();
        EXPECT_EQ(answers, QList<std::optional<QString>>{c.answer});
        client.disconnect();
    }

    // With nothing queued, or no socket at all, there is nothing to wait for.
    QList<std::optional<QString>> answers;
    connectAndGreet();
    client.whenAllSent([&](std::optional<QString> error) { answers.append(error); });
    client.disconnect();
    client.whenAllSent([&](std::optional<QString> error) { answers.append(error); });
    EXPECT_TRUE(answers.isEmpty()) << "answered later, never inside the call";
    scheduler.runPending();
    // Both calls are answered with no error: the first because nothing was queued, the second
    // because there was no socket.
    EXPECT_EQ(answers, QList<std::optional<QString>>(2, std::nullopt));
}

TEST_F(BackendClientTest, KeepalivePingsEveryMinuteThroughTheSendChain)
{
    FakeWebSocket& socket = connectAndGreet();
    scheduler.advance(59s);
    EXPECT_TRUE(socket.sent.empty());
    // At 60 s the ping falls due while this audio send is in flight, so it waits in the chain
    // behind it.
    client.sendAudio(QByteArray(3200, '\0')); // in flight when the ping is due
    scheduler.advance(1s);
    EXPECT_EQ(socket.sent.size(), 1u);
    socket.completeSend();
    // sentTexts shows a binary frame by its byte count and a text frame as its text.
    EXPECT_EQ(socket.sentTexts(),
              QStringList({QStringLiteral("<3200 bytes>"), QStringLiteral(R"({"type":"ping"})")}));
    socket.completeSend();
    // Another minute brings the next ping, making three sends in all.
    scheduler.advance(60s);
    EXPECT_EQ(socket.sent.size(), 3u);

    socket.onPeerClose(1001, {});
    // After the peer closes there is no socket, so no ping is sent even though time passes.
    scheduler.advance(500ms); // no socket: no ping
    EXPECT_EQ(socket.sent.size(), 3u);
}

TEST_F(BackendClientTest, DisconnectDuringTheTokenFetchOpensNothing)
{
    connectPending();
    reports.clear();
    client.disconnect();
    // A token that arrives after disconnect opens no socket and starts no retry.
    pendingToken(QStringLiteral("late token"));
    scheduler.advance(10min);
    EXPECT_TRUE(connector->sockets.empty());
    EXPECT_EQ(reports, QStringList{QStringLiteral("disconnected")});
}

TEST_F(BackendClientTest, DisconnectClosesTheSocketAndStopsReconnecting)
{
    FakeWebSocket& socket = connectAndGreet();
    client.disconnect();
    EXPECT_EQ(socket.closedWith, 1001);
    // A failure from the socket closed by disconnect schedules no reconnect.
    socket.onFailure(QStringLiteral("closed"));
    scheduler.advance(10min);
    EXPECT_EQ(connector->sockets.size(), 1u);
    EXPECT_EQ(reports.last(), QStringLiteral("disconnected"));
}

TEST_F(BackendClientTest, TokensGoUnencryptedOnlyToThisComputer)
{
    // Plain ws is allowed only for loopback hosts: any 127.x address, localhost in any letter
    // case, and ::1. wss is allowed for a named host. A lookalike name, a private address, http,
    // and a wss URL with no host are all refused.
    const struct {
        const char* endpoint;
        bool allowed;
    } cases[] = {
        {"ws://127.0.0.1:8080/v1/stream", true},
        {"ws://localhost:8080/v1/stream", true},
        {"ws://LOCALHOST/v1/stream", true},
        {"ws://[::1]:8080/v1/stream", true},
        {"ws://127.8.9.10/v1/stream", true},
        {"wss://gateway.example.org/v1/stream", true},
        {"ws://gateway.example.org/v1/stream", false},
        {"ws://10.0.0.5:8080/v1/stream", false},
        {"ws://localhost.example.org/v1/stream", false},
        {"http://127.0.0.1/v1/stream", false},
        {"wss:///v1/stream", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        EXPECT_EQ(!BackendClient::endpointProblem(QUrl(QString::fromLatin1(c.endpoint))),
                  c.allowed);
    }

    // With a refused endpoint, connect reports one failure before asking for a token and never
    // retries.
    client.setEndpoint(QUrl(QStringLiteral("ws://gateway.example.org/v1/stream")));
    connectWithTokens();
    EXPECT_EQ(tokenRequests, 0) << "no token is even fetched";
    EXPECT_TRUE(connector->sockets.empty());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("failed: refusing to send credentials")));
    scheduler.advance(10min);
    EXPECT_EQ(reports.size(), 1);
}

} // namespace
} // namespace quillmark::testing

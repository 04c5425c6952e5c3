// quillmark-gateway --live as a process, over a real WebSocket on 127.0.0.1: a spoken turn made
// of synthesised speech, typed messages, ping during speech, barge-in and a client that goes
// away in the middle of a reply.
#include "live/Synthesiser.h"
#include "support/GatewayProcess.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

// One message from the gateway: a JSON event, or speech (`type` empty).
struct Received {
    // Empty for binary messages, which is how indexOf, waitFor and types tell speech from JSON
    // events; types lists such a message as "audio".
    QString type;
    QJsonObject event;
    QByteArray audio;
};

// Records every message the gateway sends in arrival order, so tests compare positions by index.
// The socket starts opening in the constructor, and messages arrive only while the event loop
// runs, which the waitFor helpers drive.
class LiveClient {
public:
    explicit LiveClient(const QUrl& url)
    {
        // Each text message is parsed as a JSON object, and its type field is what indexOf and
        // types match on.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject event = QJsonDocument::fromJson(text.toUtf8()).object();
            received.append({event.value(u"type").toString(), event, {}});
        });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& audio) {
                             received.append({{}, {}, audio});
                         });
        QNetworkRequest request(url);
        // The bearer header goes with the WebSocket upgrade request to a gateway started with
        // --dev.
        request.setRawHeader("Authorization", "Bearer dev-token");
        socket.open(request);
    }

    void send(const QJsonObject& message)
    {
        // Each message goes out as one text frame holding the whole JSON document.
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
    }
    void sendText(const QString& text, bool speak)
    {
        // A typed turn; the tests here get speak_start and speech only when speak is true, and
        // only text events when it is false.
        send({{QStringLiteral("type"), QStringLiteral("text")},
              {QStringLiteral("text"), text},
              {QStringLiteral("speak"), speak}});
    }
    // A message that carries only its type, as end_audio, ping and barge_in do.
    void sendType(const char* type) { send({{QStringLiteral("type"), QString::fromUtf8(type)}}); }

    /// The index of the `occurrence`-th message of `type` (empty for speech), or -1.
    qsizetype indexOf(const QString& type, int occurrence = 1) const
    {
        // occurrence counts down on each match, so 2 returns the second message of that type; with
        // 0 or less the count never reaches zero and the result is -1.
        for (qsizetype i = 0; i < received.size(); ++i) {
            if (received[i].type == type && --occurrence == 0)
                return i;
        }
        return -1;
    }
    bool waitFor(const QString& type, int occurrence = 1)
    {
        // Polls while the event loop runs until that occurrence has arrived; the helper's own time
        // limit decides when it gives up.
        return testing::waitFor([&] { return indexOf(type, occurrence) >= 0; });
    }
    QStringList types(qsizetype from = 0, qsizetype to = -1) const
    {
        QStringList list;
        // A negative `to` means up to the end.
        for (qsizetype i = from; i < (to < 0 ? received.size() : to); ++i)
            list.append(received[i].type.isEmpty() ? QStringLiteral("audio") : received[i].type);
        return list;
    }
    qsizetype audioBytes(qsizetype from, qsizetype to) const
    {
        qsizetype bytes = 0;
        // JSON events hold no audio and add nothing, so the range may mix speech with events; both
        // ends must lie within received.
        for (qsizetype i = from; i < to; ++i)
            bytes += received[i].audio.size();
        return bytes;
    }

    QWebSocket socket;
    QList<Received> received;
};

// A long reply: many seconds of speech, so that there is time to act while it is made.
QString longText()
{
    // 40 copies of a 12-word sentence give 480 words, many seconds of speech.
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("the quick brown dog runs home to see the small black cat");
    // The leading "type " makes it a type command, so the reply read back is "Typed " and the
    // words.
    return QStringLiteral("type ") + words.join(u' ');
}

QByteArray speechAt(const QString& sentence, int rate)
{
    QByteArray pcm;
    // Collects the pieces in order; returning true each time keeps synthesis going. Unlike the
    // helper in the engine test, whether it ran to the end is not checked.
    quillmark::gateway::live::Synthesiser::speak(sentence, rate, [&](const QByteArray& piece) {
        pcm.append(piece);
        return true;
    });
    return pcm;
}

class LiveGatewayTest : public ::testing::Test {
protected:
    // Each test starts its own gateway process with --dev --live and gives up at once if it does
    // not start.
    void SetUp() override { ASSERT_TRUE(gateway.start()) << gateway.errorOutput().toStdString(); }

    // QUILLMARK_GATEWAY_PATH is a compile-time definition naming the built gateway.
    GatewayProcess gateway{QStringLiteral(QUILLMARK_GATEWAY_PATH),
                           {QStringLiteral("--dev"), QStringLiteral("--live")}};
};

TEST_F(LiveGatewayTest, ASpokenTurnIsHeardAnsweredAndSpoken)
{
    // On connecting, the gateway sends ready and then billing before anything else.
    LiveClient client(gateway.url());
    ASSERT_TRUE(client.waitFor(QStringLiteral("billing")));
    EXPECT_EQ(client.types(), QStringList({QStringLiteral("ready"), QStringLiteral("billing")}));
    // Index 1 is the billing event, as the check above shows.
    EXPECT_TRUE(client.received[1].event.value(u"subscriptionActive").toBool());

    // hello sets the audio that follows to 16000 Hz pcm_s16le and asks for plaintext replies.
    client.send({{QStringLiteral("type"), QStringLiteral("hello")},
                 {QStringLiteral("sessionId"), QStringLiteral("turn-1")},
                 {QStringLiteral("sampleRate"), 16000},
                 {QStringLiteral("encoding"), QStringLiteral("pcm_s16le")},
                 {QStringLiteral("format"), QStringLiteral("plaintext")}});
    const QByteArray said = speechAt(QStringLiteral("type hello world"), 16000);
    // 3200 bytes is 100 ms of 16-bit samples at 16000 Hz; mid gives a shorter last piece, which
    // leftJustified pads with zero bytes to a full frame.
    for (qsizetype offset = 0; offset < said.size(); offset += 3200)
        client.socket.sendBinaryMessage(said.mid(offset, 3200).leftJustified(3200, '\0'));
    // end_audio closes the utterance; the final transcript comes only after it.
    client.sendType("end_audio");
    ASSERT_TRUE(client.waitFor(QStringLiteral("speak_end")));

    // Partial transcripts, then the final one, the action, the text and the speech.
    QStringList partials;
    // The first transcript starts the run of partials.
    qsizetype i = client.indexOf(QStringLiteral("transcript"));
    ASSERT_GE(i, 0);
    // Walks the partials; i stops at the first transcript marked final or at the first message
    // that is not a transcript, and the check below expects the final transcript there.
    for (; client.received[i].type == u"transcript" && !client.received[i].event[u"final"].toBool();
         ++i)
        partials.append(client.received[i].event[u"text"].toString());
    EXPECT_FALSE(partials.isEmpty());
    // The gateway sends a partial only when the hypothesis has changed.
    for (qsizetype k = 1; k < partials.size(); ++k)
        EXPECT_NE(partials[k], partials[k - 1]) << "only changed hypotheses";
    const QList<Received>& r = client.received;
    // The final transcript is followed directly by the type action, the reply text and
    // speak_start, with no speech in between.
    ASSERT_EQ(client.types(i, i + 4),
              QStringList({QStringLiteral("transcript"), QStringLiteral("type"),
                           QStringLiteral("assistant_text"), QStringLiteral("speak_start")}));
    EXPECT_EQ(r[i].event, QJsonObject({{QStringLiteral("type"), QStringLiteral("transcript")},
                                       {QStringLiteral("text"), QStringLiteral("type hello world")},
                                       {QStringLiteral("final"), true}}));
    // The action's text is the words after "type"; its format is the one given in hello.
    EXPECT_EQ(r[i + 1].event[u"text"], QStringLiteral("hello world"));
    EXPECT_EQ(r[i + 1].event[u"format"], QStringLiteral("plaintext"));
    EXPECT_EQ(r[i + 2].event[u"text"], QStringLiteral("Typed hello world."));
    const QJsonObject start = r[i + 3].event;
    // Speech comes back at 24000 Hz although the client sent 16000 Hz.
    EXPECT_EQ(start[u"sampleRate"], 24000);
    EXPECT_EQ(start[u"encoding"], QStringLiteral("pcm_s16le"));
    const qsizetype end = client.indexOf(QStringLiteral("speak_end"));
    // speak_end carries the utteranceId of its speak_start, so a client can pair them.
    EXPECT_EQ(r[end].event[u"utteranceId"], start[u"utteranceId"]);
    EXPECT_FALSE(start[u"utteranceId"].toString().isEmpty());
    for (qsizetype k = i + 4; k < end; ++k)
        EXPECT_TRUE(r[k].type.isEmpty()) << "only speech between speak_start and speak_end";
    // speak_start is at i + 3, so end > i + 5 means speech at both i + 4 and i + 5: at least two
    // pieces.
    EXPECT_GT(end, i + 5) << "the speech comes in pieces as it is made";
    // The whole sentence at 24000 Hz (the synthesizer's own rate is 22050 Hz, some 8% fewer
    // samples; its pauses vary a little from one sentence to the next).
    const double expected = double(speechAt(QStringLiteral("Typed hello world."), 24000).size());
    // Speech received between speak_start and speak_end, compared with the same sentence
    // synthesised directly at 24000 Hz, within 4%.
    EXPECT_NEAR(double(client.audioBytes(i + 4, end)) / expected, 1.0, 0.04);

    // The timing line of the turn.
    static const QRegularExpression line(QStringLiteral(
        R"(^turn 1\.1 heard="type hello world" recognise_ms=\d+ first_speech_ms=\d+ speech_ms=\d+$)"));
    // Output is gathered across polls until it holds a newline, so a line written in two pieces is
    // still matched whole.
    QString output;
    ASSERT_TRUE(waitFor([&] {
        output += QString::fromUtf8(gateway.output());
        return output.contains(u'\n');
    }));
    EXPECT_TRUE(line.match(output.trimmed()).hasMatch()) << output.toStdString();
}

TEST_F(LiveGatewayTest, NothingRecognisedIsAnSttError)
{
    LiveClient client(gateway.url());
    ASSERT_TRUE(client.waitFor(QStringLiteral("billing")));
    client.send({{QStringLiteral("type"), QStringLiteral("hello")},
                 {QStringLiteral("sessionId"), QStringLiteral("turn-1")},
                 {QStringLiteral("sampleRate"), 16000},
                 {QStringLiteral("encoding"), QStringLiteral("pcm_s16le")},
                 {QStringLiteral("format"), QStringLiteral("markdown")}});
    // Ten 100 ms frames of zero samples: one second of silence, which the recogniser hears as
    // nothing.
    for (int frame = 0; frame < 10; ++frame)
        client.socket.sendBinaryMessage(QByteArray(3200, '\0'));
    client.sendType("end_audio");
    ASSERT_TRUE(client.waitFor(QStringLiteral("error")));
    // The error is the last message, and no transcript at all, partial or final, was sent.
    EXPECT_EQ(client.received.last().event[u"code"], QStringLiteral("stt_error"));
    EXPECT_EQ(client.indexOf(QStringLiteral("transcript")), -1);
}

TEST_F(LiveGatewayTest, PingIsAnsweredWhileAReplyIsSpoken)
{
    LiveClient client(gateway.url());
    ASSERT_TRUE(client.waitFor(QStringLiteral("billing")));
    client.sendText(longText(), true);
    ASSERT_TRUE(client.waitFor(QStringLiteral("speak_start")));
    // Sent once speak_start has come, while the long reply is still being spoken.
    client.sendType("ping");
    ASSERT_TRUE(client.waitFor(QStringLiteral("pong")));
    ASSERT_TRUE(client.waitFor(QStringLiteral("speak_end")));
    // pong before speak_end: the gateway answers the ping during synthesis, not after it.
    EXPECT_LT(client.indexOf(QStringLiteral("pong")), client.indexOf(QStringLiteral("speak_end")));
}

TEST_F(LiveGatewayTest, BargeInStopsTheSpeechAtOnce)
{
    LiveClient client(gateway.url());
    ASSERT_TRUE(client.waitFor(QStringLiteral("billing")));
    client.sendText(longText(), true);
    // An empty type matches the first binary message, the first piece of speech.
    ASSERT_TRUE(client.waitFor(QString())); // the first piece of speech
    // barge_in stops the reply; the gateway still closes it with speak_end.
    client.sendType("barge_in");
    ASSERT_TRUE(client.waitFor(QStringLiteral("speak_end")));
    // The next reply is spoken only once the first has stopped: any piece of the first still on
    // its way would come before it.
    client.sendText(QStringLiteral("press enter"), true);
    ASSERT_TRUE(client.waitFor(QStringLiteral("speak_end"), 2));

    // Between the first speak_end and the second speak_start only the key action and text of
    // "press enter" may come, so no speech of the first reply arrives late.
    const qsizetype firstEnd = client.indexOf(QStringLiteral("speak_end"));
    const qsizetype secondStart = client.indexOf(QStringLiteral("speak_start"), 2);
    EXPECT_EQ(client.types(firstEnd, secondStart),
              QStringList({QStringLiteral("speak_end"), QStringLiteral("key"),
                           QStringLiteral("assistant_text")}));
    // The speak_end belongs to the first reply's speak_start.
    EXPECT_EQ(client.received[firstEnd].event[u"utteranceId"],
              client.received[client.indexOf(QStringLiteral("speak_start"))].event[u"utteranceId"]);
    // The full reply's size: "Typed " plus longText without its 5-character "type " prefix, plus a
    // period, at 24000 Hz. audioBytes(0, firstEnd) sums all speech before the first speak_end.
    const qsizetype whole =
        speechAt(QStringLiteral("Typed ") + longText().mid(5) + u'.', 24000).size();
    EXPECT_LT(client.audioBytes(0, firstEnd), whole / 2) << "the reply was cut short";
}

TEST_F(LiveGatewayTest, TypedMessagesWithoutSpeechGetNoSpeechInTheFormatSet)
{
    LiveClient client(gateway.url());
    ASSERT_TRUE(client.waitFor(QStringLiteral("billing")));
    // With speak false, no speak_start or speech is expected for any of these turns.
    client.sendText(QStringLiteral("press control a"), false);
    client.sendText(QStringLiteral("type Dear Sam"), false);
    // set_format changes the format of later type actions only; the type action before it reports
    // markdown.
    client.send({{QStringLiteral("type"), QStringLiteral("set_format")},
                 {QStringLiteral("format"), QStringLiteral("plaintext")}});
    client.sendText(QStringLiteral("type Dear Sam"), false);
    // Sent last, so its pong arrives after the replies to the earlier messages.
    client.sendType("ping");
    ASSERT_TRUE(client.waitFor(QStringLiteral("pong")));
    // Index 2 skips ready and billing.
    EXPECT_EQ(client.types(2),
              QStringList({QStringLiteral("key"), QStringLiteral("assistant_text"),
                           QStringLiteral("type"), QStringLiteral("assistant_text"),
                           QStringLiteral("type"), QStringLiteral("assistant_text"),
                           QStringLiteral("pong")}));
    // The first action of the key event for "press control a": key "a" with the ctrl modifier.
    const QJsonObject action = client.received[2].event[u"actions"].toArray().first().toObject();
    EXPECT_EQ(action[u"key"], QStringLiteral("a"));
    EXPECT_EQ(action[u"modifiers"].toArray(), QJsonArray({QStringLiteral("ctrl")}));
    EXPECT_EQ(client.received[4].event[u"text"], QStringLiteral("Dear Sam"));
    EXPECT_EQ(client.received[4].event[u"format"], QStringLiteral("markdown"));
    EXPECT_EQ(client.received[6].event[u"format"], QStringLiteral("plaintext"));
}

TEST_F(LiveGatewayTest, AClientGoneMidReplyLeavesTheGatewayServingTheNext)
{
    {
        // The inner scope destroys this client before the next one connects.
        LiveClient leaving(gateway.url());
        ASSERT_TRUE(leaving.waitFor(QStringLiteral("billing")));
        leaving.sendText(longText(), true);
        ASSERT_TRUE(leaving.waitFor(QString()));
        // abort drops the connection at once, with the long reply still being spoken.
        leaving.socket.abort();
    }
    LiveClient next(gateway.url());
    ASSERT_TRUE(next.waitFor(QStringLiteral("billing")));
    next.sendText(QStringLiteral("highlight the middle"), true);
    ASSERT_TRUE(next.waitFor(QStringLiteral("speak_end"))) << gateway.errorOutput().toStdString();
    // Indices 2 to 4 are the replies after ready and billing; speech follows speak_start at index
    // 4.
    EXPECT_EQ(next.types(2, 5),
              QStringList({QStringLiteral("highlight"), QStringLiteral("assistant_text"),
                           QStringLiteral("speak_start")}));
    // Speech begins at index 5, just after speak_start.
    EXPECT_GT(next.audioBytes(5, next.indexOf(QStringLiteral("speak_end"))), 0);
}

} // namespace
} // namespace quillmark::testing

namespace quillmark::testing {
namespace {

TEST(LiveGatewayStartTest, AMissingModelOrAScenarioBesideLiveIsAClearError)
{
    QTemporaryDir folder;
    const QString scenario = folder.filePath(QStringLiteral("scenario.json"));
    // A scenario file, so that the --scenario case reaches the check against --live.
    ASSERT_TRUE(GatewayProcess::writeScenario(scenario, {}));
    // Arguments added after --dev --port 0, with the exit code and error text they must give.
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* message;
    };
    // A missing model exits with 1; arguments that cannot go together exit with 2.
    const QList<Case> cases{
        {{QStringLiteral("--live"), QStringLiteral("--model"),
          QStringLiteral("/nonexistent/model")},
         1,
         "no speech model in /nonexistent/model"},
        {{QStringLiteral("--live"), QStringLiteral("--scenario"), scenario},
         2,
         "--scenario and --live cannot be combined"},
        {{QStringLiteral("--model"), QStringLiteral("/usr/share")}, 2, "--model needs --live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        QProcess gateway;
        gateway.start(
            QStringLiteral(QUILLMARK_GATEWAY_PATH),
            QStringList{QStringLiteral("--dev"), QStringLiteral("--port"), QStringLiteral("0")} +
                c.arguments);
        // Each case must end by itself within 20 seconds.
        ASSERT_TRUE(gateway.waitForFinished(20000));
        EXPECT_EQ(gateway.exitCode(), c.exitCode);
        EXPECT_TRUE(gateway.readAllStandardError().contains(c.message));
        // Nothing on standard output: the gateway exits before it listens.
        EXPECT_TRUE(gateway.readAllStandardOutput().isEmpty()) << "never listening";
    }
}

} // namespace
} // namespace quillmark::testing

// The gateway client against the reference gateway, over real sockets on 127.0.0.1.
#include "backend/BackendClient.h"
#include "backend/QtWebSocketConnection.h"
#include "core/QtScheduler.h"
#include "support/GatewayProcess.h"
#include "support/ManualScheduler.h"
#include "support/RawWebSocketPeer.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocketServer>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

// Collects everything the one BackendClient reports, in arrival order: connection states, server
// events and audio bytes. The lists only grow during a test, so later checks can scan the whole
// history or start from an index taken before an action.
class GatewayLinkTest : public ::testing::Test {
public:
    GatewayLinkTest()
    {
        // Every state is kept, not just the latest, so tests can count attempts (connecting) and
        // see what came before the final state.
        client.onConnectionChange = [this](const BackendConnectionState& state) {
            states.append(state);
        };
        client.onEvent = [this](const ServerMessage& event) { events.append(event); };
        // Audio chunks are appended into one buffer, so tests check the total byte count and
        // order, not where chunks were split.
        client.onAudio = [this](const QByteArray& audio) { audio_.append(audio); };
    }

    void connectTo(const GatewayProcess& gateway, const QString& token)
    {
        client.setEndpoint(gateway.url());
        // The token provider answers at once with the fixed token, so each connection attempt gets
        // the same credential without waiting.
        client.connect([token](std::function<void(TokenResult)> done) { done(token); });
    }

    // True once a state of `kind` shows up at index `after` or later. Passing the list size taken
    // before an action ignores matching states reported earlier, such as the first connected
    // before a gateway restart.
    bool waitForState(BackendConnectionState::Kind kind, qsizetype after = 0)
    {
        return waitFor([&] {
            for (qsizetype i = after; i < states.size(); ++i) {
                if (states[i].kind == kind)
                    return true;
            }
            return false;
        });
    }

    // True once any received event has this case name, wherever it is in the list.
    bool waitForEvent(const QString& caseName)
    {
        return waitFor([&] {
            return std::any_of(events.begin(), events.end(), [&](const ServerMessage& event) {
                return event.caseName() == caseName;
            });
        });
    }

    // Only builds the process from the gateway binary path fixed at build time; the caller must
    // call start() and check that it succeeded.
    static GatewayProcess gateway(QStringList arguments)
    {
        return GatewayProcess(QStringLiteral(QUILLMARK_GATEWAY_PATH), std::move(arguments));
    }

    QtScheduler scheduler;
    // The client takes the scheduler declared just above, and members are built in declaration
    // order, so the scheduler exists before the client does.
    BackendClient client{scheduler, std::make_shared<QtWebSocketConnector>()};
    QList<BackendConnectionState> states;
    QList<ServerMessage> events;
    QByteArray audio_;
};

TEST_F(GatewayLinkTest, MessagesArriveInOrderWithTheToken)
{
    GatewayProcess gw = gateway({QStringLiteral("--token"), QStringLiteral("s3cret")});
    ASSERT_TRUE(gw.start());
    connectTo(gw, QStringLiteral("s3cret"));
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::connected));
    ASSERT_TRUE(waitForEvent(QStringLiteral("ready")));

    // Sends hello, then five 3200-byte frames, each filled with its own letter ('a' to 'e'), then
    // text, end of audio and ping. The pong shows the gateway has read up to the ping.
    client.send(ClientMessage::hello(QStringLiteral("turn-1"), 16000, QStringLiteral("pcm_s16le"),
                                     TypeFormat::markdown));
    QList<QByteArray> frames;
    for (int i = 0; i < 5; ++i) {
        frames.append(QByteArray(3200, char('a' + i)));
        client.sendAudio(frames.last());
    }
    client.send(ClientMessage::text(QStringLiteral("caf\u00e9"), true));
    client.send(ClientMessage::endAudio());
    client.send(ClientMessage::ping());
    ASSERT_TRUE(waitForEvent(QStringLiteral("pong")));
    // Expected count: open, hello, five binary frames, the text, end_audio and ping make 10 record
    // lines.
    ASSERT_TRUE(waitFor([&] { return gw.record().size() >= 10; }));

    const QList<QJsonObject> record = gw.record();
    QStringList kinds;
    for (const QJsonObject& line : record)
        kinds.append(line.value(u"kind").toString());
    EXPECT_EQ(kinds, QStringList({QStringLiteral("open"), QStringLiteral("text"),
                                  QStringLiteral("binary"), QStringLiteral("binary"),
                                  QStringLiteral("binary"), QStringLiteral("binary"),
                                  QStringLiteral("binary"), QStringLiteral("text"),
                                  QStringLiteral("text"), QStringLiteral("text")}));
    // The gateway's record of the hello must match the client's own serialization byte for byte.
    EXPECT_EQ(record[1].value(u"message").toString().toUtf8(),
              ClientMessage::hello(QStringLiteral("turn-1"), 16000, QStringLiteral("pcm_s16le"),
                                   TypeFormat::markdown)
                  .jsonData());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record[2 + i].value(u"size").toInt(), 3200);
    // Frames have different fill letters, so different checksums show that neighbouring frames
    // were not merged or repeated.
    EXPECT_NE(record[2].value(u"checksum"), record[3].value(u"checksum"));
    EXPECT_TRUE(record[7].value(u"message").toString().contains(QStringLiteral("caf\u00e9")));
    EXPECT_EQ(record[9].value(u"message").toString(), QStringLiteral(R"({"type":"ping"})"));
}

TEST_F(GatewayLinkTest, AWrongTokenIsUnauthorizedAndNotRetried)
{
    GatewayProcess gw = gateway({QStringLiteral("--token"), QStringLiteral("s3cret")});
    ASSERT_TRUE(gw.start());
    connectTo(gw, QStringLiteral("guess"));
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::unauthorized));
    // The predicate is never true, so this just lets 1.5 s pass. A retry would add a second
    // connecting state.
    waitFor([] { return false; }, 1500ms); // longer than the first back-off delay
    EXPECT_EQ(states.last().kind, BackendConnectionState::Kind::unauthorized);
    // Exactly one connecting state: the first attempt, with no retry after the refusal.
    EXPECT_EQ(std::count_if(
                  states.begin(), states.end(),
                  [](const auto& s) { return s.kind == BackendConnectionState::Kind::connecting; }),
              1);
}

TEST(GatewayLinkResetTest, ARefusalClosedAndThenResetIsUnauthorizedAndNotRetried)
{
    // The gateway refuses the token with 4001 and resets the connection right after the close
    // frame, so that the client learns of the end through a receive failure.
    RawWebSocketPeer gateway;
    // With a manual scheduler, no retry timer fires unless the test advances time.
    ManualScheduler scheduler;
    BackendClient client(scheduler, std::make_shared<QtWebSocketConnector>());
    QList<BackendConnectionState::Kind> states;
    client.onConnectionChange = [&](const BackendConnectionState& state) {
        states.append(state.kind);
    };
    client.setEndpoint(gateway.url());
    client.connect([](std::function<void(TokenResult)> done) { done(QStringLiteral("old")); });
    ASSERT_TRUE(waitFor([&] { return gateway.isOpen(); }));
    EXPECT_EQ(gateway.authorization(), QByteArray("Bearer old"));
    gateway.sendText(R"({"type":"ready"})");
    ASSERT_TRUE(waitFor([&] { return states.contains(BackendConnectionState::Kind::connected); }));

    gateway.sendClose(4001, "token expired", true);
    // Three states are expected: connecting, connected and then unauthorized from the 4001 close.
    ASSERT_TRUE(waitFor([&] { return states.size() == 3; }));
    EXPECT_EQ(states.last(), BackendConnectionState::Kind::unauthorized);
    // Ten minutes is enough for any scheduled back-off to fire, so one connection on the peer
    // means no retry was ever queued.
    scheduler.advance(std::chrono::minutes(10));
    EXPECT_EQ(gateway.connections(), 1) << "no further attempt";
    EXPECT_EQ(states.size(), 3);
}

TEST_F(GatewayLinkTest, ScenarioEventsSpeechAndACloseWithReason)
{
    QTemporaryDir folder;
    const QString speech = folder.filePath(QStringLiteral("speech.raw"));
    {
        QFile file(speech);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 24000 / 5 = 4800 samples of 2 bytes each, which is 9600 bytes.
        file.write(QByteArray(24000 / 5 * 2, '\x7f')); // 200 ms at 24 kHz
    }
    // Once end_audio arrives, the gateway runs these steps in order: speak_start, the speech file
    // sent in chunks, speak_end, text that is not JSON, a 2 MiB message and a 1011 close with a
    // reason.
    const QJsonObject scenario{
        {QStringLiteral("afterEndAudio"),
         QJsonArray{
             QJsonObject{{QStringLiteral("send"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("speak_start")}}}},
             QJsonObject{{QStringLiteral("speech"),
                          QJsonObject{{QStringLiteral("file"), speech},
                                      {QStringLiteral("chunkBytes"), QJsonArray{4000, 1600}}}}},
             QJsonObject{{QStringLiteral("send"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("speak_end")}}}},
             QJsonObject{{QStringLiteral("sendText"), QStringLiteral("{not json")}},
             QJsonObject{{QStringLiteral("sendLarge"), 2 * 1024 * 1024}},
             QJsonObject{{QStringLiteral("close"),
                          QJsonObject{{QStringLiteral("code"), 1011},
                                      {QStringLiteral("reason"), QStringLiteral("agent failed")}}}},
         }},
    };
    const QString scenarioPath = folder.filePath(QStringLiteral("scenario.json"));
    ASSERT_TRUE(GatewayProcess::writeScenario(scenarioPath, scenario));
    GatewayProcess scripted =
        gateway({QStringLiteral("--dev"), QStringLiteral("--scenario"), scenarioPath});
    ASSERT_TRUE(scripted.start());
    connectTo(scripted, QStringLiteral("any"));
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::connected));
    // End of audio is what starts the scripted steps.
    client.send(ClientMessage::endAudio());

    // If the test fails, the gateway's stderr is printed to help explain why.
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::failed))
        << scripted.errorOutput().toStdString();
    const auto failed = std::find_if(states.begin(), states.end(), [](const auto& s) {
        return s.kind == BackendConnectionState::Kind::failed;
    });
    // The close reason becomes the failed state's message.
    EXPECT_EQ(failed->message, QStringLiteral("agent failed"));
    // All 9600 bytes of the speech file arrived.
    EXPECT_EQ(audio_.size(), 9600) << "the whole speech, in order";
    QStringList cases;
    for (const ServerMessage& event : events)
        cases.append(event.caseName());
    // The text that is not JSON becomes an unknown event, and the large message becomes
    // assistantText.
    EXPECT_EQ(cases, QStringList({QStringLiteral("ready"), QStringLiteral("speakStart"),
                                  QStringLiteral("speakEnd"), QStringLiteral("unknown"),
                                  QStringLiteral("assistantText")}));
    EXPECT_EQ(events[3].as<ServerMessage::Unknown>()->payload, QStringLiteral("{not json"));
    // The 2 MiB message arrived whole: its text is all of it but the JSON around it.
    const QByteArray wrapper = R"({"type":"assistant_text","text":""})";
    // Text length plus wrapper length must equal 2097152 bytes, so nothing of the message was cut
    // off.
    EXPECT_EQ(events[4].as<ServerMessage::AssistantText>()->text.size() + wrapper.size(),
              2 * 1024 * 1024);
}

TEST(GatewayScenarioTest, SpeechWithoutChunkSizesIsRefusedAtStart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scenario.json"));
    // An empty chunkBytes list is the invalid case under test.
    ASSERT_TRUE(GatewayProcess::writeScenario(
        path, {{QStringLiteral("afterConnect"),
                QJsonArray{
                    QJsonObject{{QStringLiteral("speech"),
                                 QJsonObject{{QStringLiteral("file"), QStringLiteral("speech.raw")},
                                             {QStringLiteral("chunkBytes"), QJsonArray{}}}}}}}}));
    GatewayProcess gateway(QStringLiteral(QUILLMARK_GATEWAY_PATH),
                           {QStringLiteral("--dev"), QStringLiteral("--scenario"), path});
    // The gateway must refuse to start, and its stderr must say why.
    EXPECT_FALSE(gateway.start());
    EXPECT_TRUE(gateway.errorOutput().contains("speech needs at least one chunk size"));
}

TEST_F(GatewayLinkTest, ReconnectsAfterTheGatewayRestarts)
{
    GatewayProcess gw = gateway({QStringLiteral("--dev")});
    ASSERT_TRUE(gw.start());
    connectTo(gw, QStringLiteral("any"));
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::connected));
    // The port is kept so the restarted gateway listens where the client will reconnect.
    const quint16 port = gw.port();

    gw.kill();
    // Indexing from here ignores the connected state from before the kill, in both the failed wait
    // and the connected wait.
    const qsizetype failedAt = states.size();
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::failed, failedAt));
    ASSERT_TRUE(gw.start(port));
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::connected, failedAt));
    client.send(ClientMessage::ping());
    // A pong as the latest event shows the new connection carries traffic both ways.
    ASSERT_TRUE(waitFor([&] { return events.last().caseName() == u"pong"; }));
}

TEST_F(GatewayLinkTest, AnUntrustedCertificateIsRefusedBeforeTheTokenIsSent)
{
    // A wss:// gateway on this computer with a self-signed certificate for "localhost".
    QTemporaryDir folder;
    const QString certificate = folder.filePath(QStringLiteral("cert.pem"));
    const QString key = folder.filePath(QStringLiteral("key.pem"));
    // Creates a fresh RSA key and a self-signed certificate for CN=localhost. With -nodes the key
    // is left unencrypted, so QSslKey can load it without a passphrase.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
    // Key generation can be slow; up to 60 s is allowed.
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile certificateFile(certificate);
    QFile keyFile(key);
    ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));

    QWebSocketServer server(QStringLiteral("untrusted"), QWebSocketServer::SecureMode);
    server.setSslConfiguration(tls);
    // Port 0 lets the system pick a free port; serverPort() reads it back below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    // Counts finished handshakes. It sends ready so that, if a handshake ever finished, the client
    // would reach connected and the checks below would fail.
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        ++accepted;
        server.nextPendingConnection()->sendTextMessage(QStringLiteral(R"({"type":"ready"})"));
    });

    // The host is localhost, matching the certificate's CN, so trust is the only reason the
    // connection can fail.
    client.setEndpoint(
        QUrl(QStringLiteral("wss://localhost:%1/v1/stream").arg(server.serverPort())));
    client.connect([](std::function<void(TokenResult)> done) { done(QStringLiteral("tok-123")); });
    ASSERT_TRUE(waitForState(BackendConnectionState::Kind::failed));
    const auto failed = std::find_if(states.begin(), states.end(), [](const auto& s) {
        return s.kind == BackendConnectionState::Kind::failed;
    });
    // Qt says, for example, "The certificate is self-signed, and untrusted".
    EXPECT_TRUE(failed->message.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << failed->message.toStdString();
    // The failure message must not contain the token.
    EXPECT_FALSE(failed->message.contains(QStringLiteral("tok-123")));
    EXPECT_EQ(accepted, 0) << "the handshake carrying the token never completed";
    EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](const auto& s) {
        return s.kind == BackendConnectionState::Kind::connected;
    }));
    // Disconnects while the local server still exists; it is destroyed at the end of this scope.
    client.disconnect();
}

} // namespace
} // namespace quillmark::testing

// quillmarkctl link against the reference gateway, driven as a script would drive it.
#include "support/GatewayProcess.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

// quillmarkctl is driven through its standard input as a script would drive it; the test checks
// the states, events and speech chunk sizes it prints, then checks from the gateway's record what
// arrived and in which order.
TEST(QuillmarkctlLink, PrintsStatesEventsAndAudioAndSendsTheCommands)
{
    QTemporaryDir folder;
    const QString speech = folder.filePath(QStringLiteral("speech.raw"));
    const QString microphone = folder.filePath(QStringLiteral("mic.raw"));
    {
        QFile file(speech);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 9600 bytes of reply speech, which the scenario cuts into chunks of 4800, so standard
        // output should show "audio 4800" exactly twice.
        file.write(QByteArray(9600, '\1'));
        QFile mic(microphone);
        ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
        mic.write(QByteArray(3200 * 2 + 100, '\2')); // two whole frames and a partial one
    }
    const QString scenario = folder.filePath(QStringLiteral("scenario.json"));
    // The scenario makes the gateway answer a text message with the speech file, sent at once
    // rather than at playing pace.
    ASSERT_TRUE(GatewayProcess::writeScenario(
        scenario, {{QStringLiteral("afterText"),
                    QJsonArray{QJsonObject{{QStringLiteral("speech"),
                                            QJsonObject{{QStringLiteral("file"), speech},
                                                        {QStringLiteral("chunkBytes"), 4800},
                                                        {QStringLiteral("realtime"), false}}}}}}}));
    GatewayProcess gateway(QStringLiteral(QUILLMARK_GATEWAY_PATH),
                           {QStringLiteral("--dev"), QStringLiteral("--scenario"), scenario});
    ASSERT_TRUE(gateway.start());

    QProcess ctl;
    ctl.start(QStringLiteral(QUILLMARKCTL_PATH),
              {QStringLiteral("link"), gateway.url().toString()});
    ASSERT_TRUE(ctl.waitForStarted());
    QByteArray out;
    // Standard output is appended to out on each poll and only a whole line matches, so a line
    // still cut off at the end of a read does not count; out is kept for the checks after exit.
    const auto waitForLine = [&](const QByteArray& line) {
        return waitFor([&] {
            out += ctl.readAllStandardOutput();
            return out.split('\n').contains(line);
        });
    };
    ASSERT_TRUE(waitForLine("state connected"));
    ctl.write("hello\ntext read it back\n");
    ctl.write("audio " + microphone.toUtf8() + "\nend_audio\nping\n");
    // Waiting for the pong means the earlier commands were handled before the unknown command and
    // the end of input follow.
    ASSERT_TRUE(waitForLine(R"(event {"case":"pong"})"));
    ctl.write("bogus\n");
    ctl.closeWriteChannel(); // the end of input: the audio still streaming goes out first
    ASSERT_TRUE(ctl.waitForFinished(20000));
    out += ctl.readAllStandardOutput();

    EXPECT_EQ(ctl.exitCode(), 0);
    // The expected order is "state connecting", then "state connected", then the ready event at
    // index 2.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    EXPECT_EQ(lines.first(), "state connecting");
    EXPECT_TRUE(lines[2].startsWith(R"(event {"case":"ready","userId":"local-user")"));
    EXPECT_EQ(lines.count("audio 4800"), 2);
    EXPECT_EQ(lines.last(), "state disconnected");
    EXPECT_TRUE(ctl.readAllStandardError().contains("unknown command 'bogus'"));

    QStringList received;
    // Text records give their message, other kinds give the kind followed by the size, so each
    // 3200-byte microphone frame reads "binary3200".
    for (const QJsonObject& line : gateway.record()) {
        const QString kind = line.value(u"kind").toString();
        received.append(kind == u"text" ? line.value(u"message").toString()
                                        : kind + QString::number(line.value(u"size").toInt()));
    }
    // Seven entries at least: the first record, hello, text, two frames, end_audio and ping.
    ASSERT_GE(received.size(), 7);
    EXPECT_TRUE(received[1].contains(QStringLiteral(R"("type":"hello")")));
    EXPECT_TRUE(received[2].contains(QStringLiteral(R"("text":"read it back")")));
    EXPECT_EQ(received.count(QStringLiteral("binary3200")), 2) << "whole frames only";
    // If end_audio never arrived, indexOf gives -1 and the comparison fails as well.
    const qsizetype endAudio = received.indexOf(QStringLiteral(R"({"type":"end_audio"})"));
    EXPECT_GT(endAudio, received.lastIndexOf(QStringLiteral("binary3200")))
        << "end_audio follows the audio queued before it: " << received.join(u' ').toStdString();
}

TEST(QuillmarkctlLink, AtTheEndOfPipedInputEverythingIsSentBeforeItCloses)
{
    QTemporaryDir folder;
    // three.raw holds 9600 bytes, three whole 3200-byte frames, and one.raw a single frame, so
    // four binary messages are expected.
    const QString three = folder.filePath(QStringLiteral("three.raw"));
    const QString one = folder.filePath(QStringLiteral("one.raw"));
    {
        QFile file(three);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(9600, '\1'));
        QFile other(one);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(QByteArray(3200, '\2'));
    }
    // No scenario here: the gateway only records what it receives.
    GatewayProcess gateway(QStringLiteral(QUILLMARK_GATEWAY_PATH), {QStringLiteral("--dev")});
    ASSERT_TRUE(gateway.start());

    QProcess ctl;
    ctl.start(QStringLiteral(QUILLMARKCTL_PATH),
              {QStringLiteral("link"), gateway.url().toString()});
    ASSERT_TRUE(ctl.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return gateway.record().size() == 1; })) << "the link is open";
    // As a pipe gives it: the whole script, then the end of input. The last line has no newline.
    ctl.write("hello\naudio " + three.toUtf8() + "\naudio " + one.toUtf8() + "\nend_audio\nping");
    ctl.closeWriteChannel();
    ASSERT_TRUE(ctl.waitForFinished(20000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    EXPECT_TRUE(ctl.readAllStandardOutput().trimmed().endsWith("state disconnected"));

    // Text records are reduced to their JSON "type" and other records to their kind, so the record
    // reads as a plain sequence of words.
    QStringList received;
    // Polled until "closed" is recorded, since the gateway may log the close after quillmarkctl
    // has already exited.
    ASSERT_TRUE(waitFor([&] {
        received.clear();
        for (const QJsonObject& line : gateway.record()) {
            const QString kind = line.value(u"kind").toString();
            received.append(kind != u"text" ? kind
                                            : QJsonDocument::fromJson(
                                                  line.value(u"message").toString().toUtf8())
                                                  .object()
                                                  .value(u"type")
                                                  .toString());
        }
        return received.endsWith(QStringLiteral("closed"));
    }));
    // The exact string fixes the order: every frame before end_audio, and the final ping, which
    // has no newline, still sent before the close.
    EXPECT_EQ(received.join(u' ').toStdString(),
              "open hello binary binary binary binary end_audio ping closed");
}

TEST(QuillmarkctlLink, AScriptWhoseMessagesCannotBeSentFails)
{
    // Listening on port 0 lets the system pick a free port; the probe closes at the end of the
    // block, so a connection to that port is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QProcess ctl;
    ctl.start(
        QStringLiteral(QUILLMARKCTL_PATH),
        {QStringLiteral("link"), QStringLiteral("ws://127.0.0.1:%1/v1/stream").arg(closedPort)});
    ASSERT_TRUE(ctl.waitForStarted());
    ctl.write("hello\n");
    ctl.closeWriteChannel();
    ASSERT_TRUE(ctl.waitForFinished(20000));
    // Exit status 1 tells the calling script that a message was lost.
    EXPECT_EQ(ctl.exitCode(), 1);
    // Whether the refusal came before the hello or after it, the user hears that it was lost.
    const QByteArray error = ctl.readAllStandardError();
    EXPECT_TRUE(error.contains("hello was not sent: not connected to the gateway") ||
                error.contains("not everything was sent to the gateway: Connection refused"))
        << error.toStdString();
}

} // namespace
} // namespace quillmark::testing

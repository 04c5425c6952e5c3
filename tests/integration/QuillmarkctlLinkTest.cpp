// quillmarkctl link against the reference gateway, driven as a script would drive it.
#include "support/GatewayProcess.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

TEST(QuillmarkctlLink, PrintsStatesEventsAndAudioAndSendsTheCommands)
{
    QTemporaryDir folder;
    const QString speech = folder.filePath(QStringLiteral("speech.raw"));
    const QString microphone = folder.filePath(QStringLiteral("mic.raw"));
    {
        QFile file(speech);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(9600, '\1'));
        QFile mic(microphone);
        ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
        mic.write(QByteArray(3200 * 2 + 100, '\2')); // two whole frames and a partial one
    }
    const QString scenario = folder.filePath(QStringLiteral("scenario.json"));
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
    const auto waitForLine = [&](const QByteArray& line) {
        return waitFor([&] {
            out += ctl.readAllStandardOutput();
            return out.split('\n').contains(line);
        });
    };
    ASSERT_TRUE(waitForLine("state connected"));
    ctl.write("hello\ntext read it back\n");
    ctl.write("audio " + microphone.toUtf8() + "\nend_audio\nping\n");
    ASSERT_TRUE(waitForLine(R"(event {"case":"pong"})"));
    ctl.write("bogus\n");
    ctl.closeWriteChannel(); // the end of input: the audio still streaming goes out first
    ASSERT_TRUE(ctl.waitForFinished(20000));
    out += ctl.readAllStandardOutput();

    EXPECT_EQ(ctl.exitCode(), 0);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    EXPECT_EQ(lines.first(), "state connecting");
    EXPECT_TRUE(lines[2].startsWith(R"(event {"case":"ready","userId":"local-user")"));
    EXPECT_EQ(lines.count("audio 4800"), 2);
    EXPECT_EQ(lines.last(), "state disconnected");
    EXPECT_TRUE(ctl.readAllStandardError().contains("unknown command 'bogus'"));

    QStringList received;
    for (const QJsonObject& line : gateway.record()) {
        const QString kind = line.value(u"kind").toString();
        received.append(kind == u"text" ? line.value(u"message").toString()
                                        : kind + QString::number(line.value(u"size").toInt()));
    }
    ASSERT_GE(received.size(), 7);
    EXPECT_TRUE(received[1].contains(QStringLiteral(R"("type":"hello")")));
    EXPECT_TRUE(received[2].contains(QStringLiteral(R"("text":"read it back")")));
    EXPECT_EQ(received.count(QStringLiteral("binary3200")), 2) << "whole frames only";
    const qsizetype endAudio = received.indexOf(QStringLiteral(R"({"type":"end_audio"})"));
    EXPECT_GT(endAudio, received.lastIndexOf(QStringLiteral("binary3200")))
        << "end_audio follows the audio queued before it: " << received.join(u' ').toStdString();
}

} // namespace
} // namespace quillmark::testing

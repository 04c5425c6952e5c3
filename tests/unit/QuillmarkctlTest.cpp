// quillmarkctl as a script sees it: a process, standard input and output, exit status.
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// exitCode stays -1 only if nothing assigns it.
struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the binary at the build-time path QUILLMARKCTL_PATH. The input is written and standard
// input closed, so the tool sees end of input; the call then waits up to 30 s. EXPECT rather than
// ASSERT records a failure but still returns whatever was captured.
CtlRun quillmarkctl(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(QUILLMARKCTL_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(QuillmarkctlDecode, PrintsOneLinePerInputLine)
{
    // Seven input lines: five messages, one empty line and one byte 0xff. The last line has no
    // newline, and the blank and undecodable lines each still produce an unknown case.
    const QByteArray input =
        R"({"type":"speak_start"})"
        "\n"
        R"({"type":"key","actions":[{"key":"a","modifiers":["cmd"],"repeat":0}]})"
        "\n"
        "\n"
        R"({"type":"highlight","x":0.5,"durationMs":800})"
        "\n"
        R"({"type":"type","text":"h\u00e9"})"
        "\n"
        "\xff\n"
        R"({"type":"billing","currentPeriodEnd":1.5})";
    const CtlRun run = quillmarkctl({QStringLiteral("decode")}, input);
    EXPECT_EQ(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    // Each of the seven lines is printed with a trailing newline, so splitting gives eight parts,
    // the last one empty.
    ASSERT_EQ(lines.size(), 8) << run.out.toStdString();
    EXPECT_EQ(
        lines[0],
        R"({"case":"speakStart","utteranceId":"","sampleRate":24000,"encoding":"pcm_s16le"})");
    // A repeat of 0 comes out as repeatCount 1.
    EXPECT_EQ(lines[1],
              R"({"case":"key","actions":[{"key":"a","modifiers":["cmd"],"repeatCount":1}]})");
    EXPECT_EQ(lines[2], R"({"case":"unknown","payload":""})");
    EXPECT_EQ(lines[3],
              R"({"case":"highlight","x":0.5,"y":0,"width":0,"height":0,"durationMs":800})");
    EXPECT_EQ(lines[4],
              "{\"case\":\"type\",\"text\":\"h\xc3\xa9\",\"format\":\"plaintext\",\"label\":null}");
    EXPECT_EQ(lines[5], R"({"case":"unknown","payload":"<binary>"})");
    // Only the prefix is compared; the output continues past accountUrl's opening quote.
    EXPECT_TRUE(lines[6].startsWith(
        R"({"case":"billing","balanceUsd":0,"subscriptionActive":false,"subscriptionStatus":"none","currentPeriodEnd":1.5,"accountUrl":")"))
        << lines[6].toStdString();
    EXPECT_EQ(lines[7], "");
}

TEST(QuillmarkctlEncode, PrintsTheClientMessage)
{
    const struct {
        QStringList arguments;
        QByteArray out;
    } cases[] = {
        {{QStringLiteral("endAudio")}, R"({"type":"end_audio"})"},
        {{QStringLiteral("barge_in")}, R"({"type":"barge_in"})"},
        {{QStringLiteral("setFormat"), QStringLiteral("format=markdown")},
         R"({"format":"markdown","type":"set_format"})"},
        {{QStringLiteral("text"), QStringLiteral("text=a=b \"c\""), QStringLiteral("speak=false")},
         R"({"speak":false,"text":"a=b \"c\"","type":"text"})"},
        {{QStringLiteral("hello"), QStringLiteral("sessionId=s1"),
          QStringLiteral("format=markdown")},
         R"({"encoding":"pcm_s16le","format":"markdown","sampleRate":16000,"sessionId":"s1","type":"hello"})"},
        {{QStringLiteral("screen"), QStringLiteral("imageBase64=/9j/")},
         R"({"image":"/9j/","type":"screen"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CtlRun run = quillmarkctl(QStringList{QStringLiteral("encode")} + c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out + '\n');
    }
}

TEST(QuillmarkctlEncode, RejectsWhatItCannotEncode)
{
    // Rejected inputs: no command, an unknown one, an argument to ping, a non-numeric sampleRate,
    // format html, speak=maybe and an argument without =. Each must exit 2 with empty stdout and a
    // stderr starting "quillmarkctl: ".
    const QStringList bad[] = {
        {},
        {QStringLiteral("shout")},
        {QStringLiteral("ping"), QStringLiteral("extra=1")},
        {QStringLiteral("hello"), QStringLiteral("sampleRate=fast")},
        {QStringLiteral("setFormat"), QStringLiteral("format=html")},
        {QStringLiteral("text"), QStringLiteral("speak=maybe")},
        {QStringLiteral("text"), QStringLiteral("novalue")},
    };
    for (const QStringList& arguments : bad) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CtlRun run = quillmarkctl(QStringList{QStringLiteral("encode")} + arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("quillmarkctl: ")) << run.err.toStdString();
    }
}

} // namespace

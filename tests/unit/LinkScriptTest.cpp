// quillmarkctl link's script: its order, its audio pace and its end, on the gateway client with a
// fake socket and the manual clock.
#include "ctl/LinkScript.h"

#include "support/FakeWebSocket.h"
#include "support/ManualScheduler.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Strings print as their text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using ctl::LinkScript;

/// One `quillmarkctl link` run: the script, its client and what it reported.
struct LinkRun {
    // The callbacks are wired before start so no error or exit is missed. The gateway's ready
    // message is then played on the socket the client opened.
    LinkRun()
    {
        script.onError = [this](const QString& message) { errors.append(message); };
        script.onFinished = [this](int exitStatus) { status = exitStatus; };
        script.start();
        socket().onText(R"({"type":"ready"})");
    }
    // last() is the socket of the most recent connection the client made.
    FakeWebSocket& socket() { return connector->last(); }
    void feed(const QStringList& lines)
    {
        for (const QString& line : lines)
            script.feed(line);
    }
    /// Completes every send as soon as it is made, for `duration`; notes when each message left
    /// ("100 ping", in milliseconds from now).
    QStringList sendFor(Scheduler::Duration duration)
    {
        // Each entry is stamped with the milliseconds since this call at the moment its send is
        // completed. With 1 ms steps, that is when the script handed it over.
        const Scheduler::TimePoint start = scheduler.now();
        QStringList sent;
        const auto drain = [&] {
            while (socket().completed < socket().sent.size()) {
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start);
                sent.append(QStringLiteral("%1 %2")
                                .arg(ms.count())
                                .arg(socket().sentTexts().at(qsizetype(socket().completed))));
                socket().completeSend();
            }
        };
        // Draining before the first step catches what was queued at time 0.
        drain();
        for (auto left = duration; left > 0ms; left -= 1ms) {
            scheduler.advance(1ms);
            drain();
        }
        return sent;
    }

    ManualScheduler scheduler;
    std::shared_ptr<FakeWebSocketConnector> connector = std::make_shared<FakeWebSocketConnector>();
    BackendClient client{scheduler, connector};
    // The token source answers at once with the token dev, so connecting never waits on sign-in.
    LinkScript script{scheduler, client,
                      [](std::function<void(TokenResult)> done) { done(QStringLiteral("dev")); }};
    QStringList errors;
    std::optional<int> status;
};

class LinkScriptTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // two.raw holds two whole frames and 100 bytes more; one.raw holds exactly one frame.
        writeAudio(QStringLiteral("two.raw"), 2 * LinkScript::frameBytes + 100);
        writeAudio(QStringLiteral("one.raw"), LinkScript::frameBytes);
    }
    void writeAudio(const QString& name, qsizetype size)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\1'));
    }
    QString audio(const QString& name) const
    {
        return QStringLiteral("audio ") + folder.filePath(name);
    }

    QTemporaryDir folder;
};

TEST_F(LinkScriptTest, AudioKeepsItsPaceFromFileToFileAndTheCommandsFollowTheirAudio)
{
    LinkRun run;
    const QString frame = QStringLiteral("<3200 bytes>");
    // All six lines are fed at once; the script spaces them out itself.
    run.feed({QStringLiteral("ping"), audio(QStringLiteral("two.raw")),
              audio(QStringLiteral("one.raw")), QStringLiteral("end_audio"),
              audio(QStringLiteral("one.raw")), QStringLiteral("barge_in")});
    // Frames leave 100 ms apart across file boundaries, at 0, 100, 200 and 300. end_audio and
    // barge_in go out at the same instant as the frame before them, never ahead of it.
    EXPECT_EQ(run.sendFor(350ms), QStringList({
                                      QStringLiteral("0 {\"type\":\"ping\"}"),
                                      QStringLiteral("0 ") + frame,
                                      QStringLiteral("100 ") + frame,
                                      QStringLiteral("200 ") + frame,
                                      QStringLiteral("200 {\"type\":\"end_audio\"}"),
                                      QStringLiteral("300 ") + frame,
                                      QStringLiteral("300 {\"type\":\"barge_in\"}"),
                                  }));

    // A file that comes within a period of the last frame waits for the period; a later one
    // starts at once.
    run.feed({audio(QStringLiteral("one.raw"))});
    // The last frame left at 300 ms, 50 ms before this feed at 350 ms, so the new file waits 50
    // ms. By the next feed the period has long passed, and the frame goes at 0.
    EXPECT_EQ(run.sendFor(250ms), QStringList{QStringLiteral("50 ") + frame});
    run.feed({audio(QStringLiteral("one.raw"))});
    EXPECT_EQ(run.sendFor(1ms), QStringList{QStringLiteral("0 ") + frame});
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(u'\n').toStdString();
}

TEST_F(LinkScriptTest, TheEndClosesTheLinkOnceEveryMessageHasLeftOrFails)
{
    const struct {
        const char* name;
        std::function<void(LinkRun&)> then;
        int status;
        QString error;
    } cases[] = {
        {"every message leaves", [](LinkRun& run) { run.sendFor(1ms); }, 0, {}},
        {"the socket breaks",
         [](LinkRun& run) { run.socket().peerResets(QStringLiteral("Broken pipe")); }, 1,
         QStringLiteral("not everything was sent to the gateway: Broken pipe")},
        {"the gateway takes nothing more",
         [](LinkRun& run) { run.scheduler.advance(LinkScript::sendTimeout); }, 1,
         QStringLiteral("the gateway did not take the last messages within 10 seconds")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRun run;
        run.feed({QStringLiteral("hello"), audio(QStringLiteral("two.raw")),
                  QStringLiteral("end_audio"), QStringLiteral("ping"), QStringLiteral("quit"),
                  QStringLiteral("text after the end")});
        // end marks the input as finished. The lines after quit produce no message, and in the
        // first case no error either.
        run.script.end();                               // the input ends too
        // After one more frame period everything is queued but no send has been completed, so the
        // script must wait. One millisecond short of sendTimeout it has still neither finished nor
        // closed the link.
        run.scheduler.advance(LinkScript::framePeriod); // the last frame; no send completes
        run.scheduler.advance(LinkScript::sendTimeout - 1ms);
        EXPECT_FALSE(run.status.has_value()) << "the messages queued are still to go";
        EXPECT_EQ(run.socket().closedWith, 0);

        c.then(run);
        // runPending lets the script react to the completion, reset or timeout before status and
        // errors are checked.
        run.scheduler.runPending();
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
        EXPECT_NE(run.socket().closedWith, 0) << "the link is closed";
        if (c.status == 0) {
            // The last two messages are end_audio and ping; quit itself is not sent.
            const QStringList sent = run.socket().sentTexts();
            EXPECT_EQ(sent.mid(sent.size() - 2),
                      QStringList({QStringLiteral(R"({"type":"end_audio"})"),
                                   QStringLiteral(R"({"type":"ping"})")}));
        }
    }
}

TEST_F(LinkScriptTest, WhatCannotBeSentFailsTheScript)
{
    const struct {
        QStringList lines;
        QString error;
    } cases[] = {
        {{QStringLiteral("disconnect"), QStringLiteral("ping")},
         QStringLiteral("ping was not sent: not connected to the gateway")},
        {{QStringLiteral("disconnect"), audio(QStringLiteral("two.raw"))},
         QStringLiteral("audio is being dropped: not connected to the gateway")},
        {{QStringLiteral("audio /nonexistent/speech.raw")},
         QStringLiteral("cannot read /nonexistent/speech.raw: No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        LinkRun run;
        run.feed(c.lines);
        // The unknown line is reported as a second error after the send failure, while the exit
        // status of 1 comes from that failure.
        run.script.feed(QStringLiteral("bogus")); // not understood: said, but no failure
        run.script.end();
        // Two frame periods give any audio the script tried to send time to fail before the result
        // is checked.
        run.scheduler.advance(LinkScript::framePeriod * 2);
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.errors.size(), 2) << run.errors.join(u'\n').toStdString();
        EXPECT_EQ(run.errors[0], c.error);
        EXPECT_TRUE(run.errors[1].startsWith(QStringLiteral("unknown command 'bogus'")));
    }
}

} // namespace
} // namespace quillmark::testing

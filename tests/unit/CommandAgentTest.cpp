// The live gateway's command agent and its partial-transcript throttle: plain logic.
#include "live/CommandAgent.h"

#include "live/PartialThrottle.h"
#include "wire/MessageDescription.h"
#include "wire/ServerMessage.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quillmark {
// Lets gtest print a failing ServerMessage through describe rather than as raw bytes. It sits in
// the quillmark namespace so argument-dependent lookup finds it next to ServerMessage.
void PrintTo(const ServerMessage& message, std::ostream* out)
{
    *out << describe(message).toStdString();
}
} // namespace quillmark

namespace {

using namespace quillmark;
using namespace quillmark::gateway::live;
using M = ServerMessage;

// One row of the agent table, holding the heard text, the format the client asked for and the
// reply it should get back.
struct AgentCase {
    const char* utterance;
    TypeFormat format;
    // A null sentence means the agent must fall back to helpSentence.
    QList<ServerMessage> events; // as the client decodes them
    const char* sentence;
};

TEST(CommandAgentTest, AnswersEachCommandWithTheEventsTheClientUnderstands)
{
    // Control plus "a", pressed once. It is shared by two rows that differ only in capitals and a
    // final full stop, so the parse must ignore both.
    const KeyAction ctrlA{QStringLiteral("a"), {QStringLiteral("ctrl")}, 1};
    // The rows show how spoken words become keys: "control" becomes ctrl, "page down" and "back
    // space" are joined, "seven" becomes 7, and "twice" or "three times" set the count. Highlights
    // are fractions of the screen lasting 2500 ms; for example, the middle starts a quarter in and
    // spans a half. Commands missing their argument, and "typewriter", which only begins with
    // "type", must produce no events.
    const QList<AgentCase> cases{
        {"type hello world",
         TypeFormat::markdown,
         {M::Type{QStringLiteral("hello world"), TypeFormat::markdown, std::nullopt}},
         "Typed hello world."},
        {"type hello world",
         TypeFormat::plaintext,
         {M::Type{QStringLiteral("hello world"), TypeFormat::plaintext, std::nullopt}},
         "Typed hello world."},
        // A typed message keeps its letters and marks.
        {"Type Dear Sam, see you at 5!",
         TypeFormat::plaintext,
         {M::Type{QStringLiteral("Dear Sam, see you at 5!"), TypeFormat::plaintext, std::nullopt}},
         "Typed Dear Sam, see you at 5!"},
        {"press control a", TypeFormat::markdown, {M::Key{{ctrlA}}}, "Pressed control a."},
        {"Press Control A.", TypeFormat::markdown, {M::Key{{ctrlA}}}, "Pressed control a."},
        {"press control shift t",
         TypeFormat::markdown,
         {M::Key{{{QStringLiteral("t"), {QStringLiteral("ctrl"), QStringLiteral("shift")}, 1}}}},
         "Pressed control shift t."},
        {"press escape twice",
         TypeFormat::markdown,
         {M::Key{{{QStringLiteral("escape"), {}, 2}}}},
         "Pressed escape 2 times."},
        {"press page down three times",
         TypeFormat::markdown,
         {M::Key{{{QStringLiteral("pagedown"), {}, 3}}}},
         "Pressed pagedown 3 times."},
        {"press back space",
         TypeFormat::markdown,
         {M::Key{{{QStringLiteral("backspace"), {}, 1}}}},
         "Pressed backspace."},
        {"press alt seven",
         TypeFormat::markdown,
         {M::Key{{{QStringLiteral("7"), {QStringLiteral("alt")}, 1}}}},
         "Pressed alt 7."},
        {"press enter",
         TypeFormat::markdown,
         {M::Key{{{QStringLiteral("enter"), {}, 1}}}},
         "Pressed enter."},
        // Fractions of the screen from its top-left corner, whatever its size.
        {"highlight the top left",
         TypeFormat::markdown,
         {M::Highlight{0, 0, 0.5, 0.5, 2500}},
         "Highlighted the top left."},
        {"highlight the top right",
         TypeFormat::markdown,
         {M::Highlight{0.5, 0, 0.5, 0.5, 2500}},
         "Highlighted the top right."},
        {"highlight the bottom left",
         TypeFormat::markdown,
         {M::Highlight{0, 0.5, 0.5, 0.5, 2500}},
         "Highlighted the bottom left."},
        {"highlight the bottom right",
         TypeFormat::markdown,
         {M::Highlight{0.5, 0.5, 0.5, 0.5, 2500}},
         "Highlighted the bottom right."},
        {"highlight the middle",
         TypeFormat::markdown,
         {M::Highlight{0.25, 0.25, 0.5, 0.5, 2500}},
         "Highlighted the middle."},
        {"remind me to call my mother",
         TypeFormat::markdown,
         {M::Notify{QStringLiteral("Reminder"), QStringLiteral("call my mother"), true}},
         "I will remind you: call my mother."},
        {"remind me milk",
         TypeFormat::markdown,
         {M::Notify{QStringLiteral("Reminder"), QStringLiteral("milk"), true}},
         "I will remind you: milk."},
        // Anything else, and commands without what they need.
        {"what time is it", TypeFormat::markdown, {}, nullptr},
        {"type", TypeFormat::markdown, {}, nullptr},
        {"press", TypeFormat::markdown, {}, nullptr},
        {"press control", TypeFormat::markdown, {}, nullptr},
        {"press hello", TypeFormat::markdown, {}, nullptr},
        {"highlight the garden", TypeFormat::markdown, {}, nullptr},
        {"remind me", TypeFormat::markdown, {}, nullptr},
        {"typewriter", TypeFormat::markdown, {}, nullptr},
    };
    for (const AgentCase& c : cases) {
        SCOPED_TRACE(c.utterance);
        // The sentence and events returned for this utterance are the output under test.
        const AgentReply reply = answer(QString::fromUtf8(c.utterance), c.format);
        QList<ServerMessage> events;
        // Each event is encoded compactly and decoded as the client would do it, so the test
        // checks what goes over the wire, not the agent's own objects.
        for (const QJsonObject& event : reply.events)
            events.append(M::decode(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        EXPECT_EQ(events, c.events);
        // Rows without a sentence expect the help sentence.
        EXPECT_EQ(reply.sentence, c.sentence ? QString::fromUtf8(c.sentence) : helpSentence());
    }
}

TEST(PartialThrottleTest, SendsOnlyChangedHypothesesAndAtMostOneEvery300Ms)
{
    // One offer to the throttle, at a time in milliseconds, with whether offer must return true.
    struct Step {
        const char* hypothesis;
        qint64 atMs;
        bool sent;
    };
    // Traced: the empty text at 0 is refused. "type" at 10 is the first one and goes. At 200 only
    // 190 ms have passed. At 310 exactly 300 ms have passed, so the gap is inclusive. At 609 it is
    // 299 ms after the send at 310, and at 610 it is 300 ms. At 1000 the text is unchanged, so it
    // is refused despite the 390 ms gap.
    const QList<Step> steps{
        {"", 0, false},             // nothing heard yet
        {"type", 10, true},         // the first one goes at once
        {"type hello", 200, false}, // too soon
        {"type hello", 310, true},  // 300 ms after the last one sent
        {"type hello world", 609, false},
        {"type hello world", 610, true},
        {"type hello world", 1000, false}, // unchanged
    };
    PartialThrottle throttle;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        EXPECT_EQ(throttle.offer(QString::fromUtf8(step.hypothesis), step.atMs), step.sent);
    }
    // After reset the same text goes at 620, only 10 ms after the last send, so reset forgets both
    // the last text and the last send time.
    throttle.reset();
    EXPECT_TRUE(throttle.offer(QStringLiteral("type hello world"), 620)) << "a new utterance";
}

} // namespace

#include "wire/ServerMessage.h"

#include "wire/MessageDescription.h"
#include "wire/WebsiteAddress.h"

#include <gtest/gtest.h>

namespace quillmark {
void PrintTo(const ServerMessage& message, std::ostream* out)
{
    *out << describe(message).toStdString();
}
} // namespace quillmark

namespace {

using namespace quillmark;
using M = ServerMessage;

struct DecodeCase {
    const char* name;
    QByteArray input;
    ServerMessage expected;
};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

void expectDecodes(const std::vector<DecodeCase>& cases)
{
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServerMessage::decode(c.input), c.expected);
    }
}

BillingInfo defaultBilling()
{
    return {0, false, text("none"), std::nullopt, website::accountPage(), website::topupPage()};
}

TEST(ServerMessageDecode, MalformedMessagesBecomeUnknownCarryingTheWholeText)
{
    expectDecodes({
        {"empty object", "{}", M::Unknown{text("{}")}},
        {"top-level array", R"([{"type":"pong"}])", M::Unknown{text(R"([{"type":"pong"}])")}},
        {"not JSON", "hello there", M::Unknown{text("hello there")}},
        {"empty input", "", M::Unknown{QString()}},
        {"truncated", R"({"type":"pong")", M::Unknown{text(R"({"type":"pong")")}},
        {"top-level string", R"("pong")", M::Unknown{text(R"("pong")")}},
        {"type is a number", R"({"type":5})", M::Unknown{text(R"({"type":5})")}},
        {"type is null", R"({"type":null})", M::Unknown{text(R"({"type":null})")}},
        {"no type member", R"({"text":"hi"})", M::Unknown{text(R"({"text":"hi"})")}},
        {"non-ASCII text kept", "{\"t\xc3\xa9\":1}", M::Unknown{text("{\"t\xc3\xa9\":1}")}},
        {"invalid UTF-8", "{\"type\":\"\xff\"}", M::Unknown{text("<binary>")}},
        {"lone continuation byte", "\x80", M::Unknown{text("<binary>")}},
    });
}

TEST(ServerMessageDecode, TypeMatchIsExactAndCaseSensitive)
{
    expectDecodes({
        {"other letter case", R"({"type":"Pong"})", M::Unknown{text("Pong")}},
        {"unknown type", R"({"type":"weather","x":1})", M::Unknown{text("weather")}},
        {"empty type", R"({"type":""})", M::Unknown{QString()}},
        {"pong with extra members", R"({"type":"pong","text":"x","n":[1]})", M::Pong{}},
    });
}

TEST(ServerMessageDecode, MissingOrMistypedMembersTakeTheirDefaults)
{
    expectDecodes({
        {"ready bare", R"({"type":"ready"})", M::Ready{}},
        {"ready full", R"({"type":"ready","userId":"u1","sessionId":"s1"})",
         M::Ready{text("u1"), text("s1")}},
        {"transcript final", R"({"type":"transcript","text":"hi","final":true})",
         M::Transcript{text("hi"), true}},
        {"transcript final as number", R"({"type":"transcript","text":"hi","final":1})",
         M::Transcript{text("hi"), false}},
        {"assistant text mistyped", R"({"type":"assistant_text","text":42})",
         M::AssistantText{QString()}},
        {"speak_start bare", R"({"type":"speak_start"})",
         M::SpeakStart{QString(), 24000, text("pcm_s16le")}},
        {"speak_start rate as string", R"({"type":"speak_start","sampleRate":"16000"})",
         M::SpeakStart{QString(), 24000, text("pcm_s16le")}},
        {"speak_start fractional rate", R"({"type":"speak_start","sampleRate":16000.5})",
         M::SpeakStart{QString(), 24000, text("pcm_s16le")}},
        {"speak_start full",
         R"({"type":"speak_start","utteranceId":"u","sampleRate":22050,"encoding":"x"})",
         M::SpeakStart{text("u"), 22050, text("x")}},
        {"speak_end", R"({"type":"speak_end","utteranceId":"u9"})", M::SpeakEnd{text("u9")}},
        {"error bare", R"({"type":"error"})", M::Error{text("unknown"), QString()}},
        {"notify body only", R"({"type":"notify","body":"b"})",
         M::Notify{text("Quillmark"), text("b"), false}},
    });
}

TEST(ServerMessageDecode, TypeEventFormatAndLabel)
{
    expectDecodes({
        {"bare", R"({"type":"type"})", M::Type{QString(), TypeFormat::plaintext, std::nullopt}},
        {"markdown", R"({"type":"type","text":"# t","format":"markdown"})",
         M::Type{text("# t"), TypeFormat::markdown, std::nullopt}},
        {"unknown format", R"({"type":"type","format":"Markdown"})",
         M::Type{QString(), TypeFormat::plaintext, std::nullopt}},
        {"empty label is absent", R"({"type":"type","text":"x","label":""})",
         M::Type{text("x"), TypeFormat::plaintext, std::nullopt}},
        {"mistyped label is absent", R"({"type":"type","label":3})",
         M::Type{QString(), TypeFormat::plaintext, std::nullopt}},
        {"label", R"({"type":"type","label":"Email reply"})",
         M::Type{QString(), TypeFormat::plaintext, text("Email reply")}},
    });
}

TEST(ServerMessageDecode, KeyActions)
{
    expectDecodes({
        {"drops bad actions, clamps repeat",
         R"({"type":"key","actions":[{"key":"a","repeat":0},{"modifiers":["cmd"]},{"key":""}]})",
         M::Key{{KeyAction{text("a"), {}, 1}}}},
        {"one non-object empties the list", R"({"type":"key","actions":[{"key":"a"},5]})",
         M::Key{}},
        {"modifiers with a number become empty",
         R"({"type":"key","actions":[{"key":"b","modifiers":["cmd",1],"repeat":3}]})",
         M::Key{{KeyAction{text("b"), {}, 3}}}},
        {"full action",
         R"({"type":"key","actions":[{"key":"tab","modifiers":["shift","cmd"],"repeat":2}]})",
         M::Key{{KeyAction{text("tab"), {text("shift"), text("cmd")}, 2}}}},
        {"negative and fractional repeat",
         R"({"type":"key","actions":[{"key":"x","repeat":-4},{"key":"y","repeat":2.5}]})",
         M::Key{{KeyAction{text("x"), {}, 1}, KeyAction{text("y"), {}, 1}}}},
        {"actions not an array", R"({"type":"key","actions":{"key":"a"}})", M::Key{}},
        {"no actions", R"({"type":"key"})", M::Key{}},
    });
}

TEST(ServerMessageDecode, NumbersOfHighlightAndBilling)
{
    expectDecodes({
        {"highlight x only", R"({"type":"highlight","x":10})", M::Highlight{10, 0, 0, 0, 2500}},
        {"highlight fractions and integral duration",
         R"({"type":"highlight","x":1.5,"y":0.25,"width":0.5,"height":0.125,"durationMs":800})",
         M::Highlight{1.5, 0.25, 0.5, 0.125, 800.0}},
        {"highlight mistyped", R"({"type":"highlight","x":"10","durationMs":null})",
         M::Highlight{0, 0, 0, 0, 2500}},
        {"billing bare", R"({"type":"billing"})", M::Billing{defaultBilling()}},
        {"billing full",
         R"({"type":"billing","balanceUsd":12,"subscriptionActive":true,"subscriptionStatus":"active",)"
         R"("currentPeriodEnd":1767225600.5,"accountUrl":"https://a","topupUrl":"https://t"})",
         M::Billing{
             {12.0, true, text("active"), 1767225600.5, text("https://a"), text("https://t")}}},
    });
}

TEST(ServerMessageDecode, SurvivesHostileInput)
{
    // Deep nesting, huge numbers and stray bytes must neither crash nor fail.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_EQ(ServerMessage::decode(deep).caseName(), text("unknown"));
    EXPECT_EQ(ServerMessage::decode(R"({"type":"speak_start","sampleRate":1e300})"),
              ServerMessage(M::SpeakStart{QString(), 24000, text("pcm_s16le")}));
    EXPECT_EQ(ServerMessage::decode(QByteArray("{\"type\":\"pong\"}\0garbage", 23)).caseName(),
              text("unknown"));
}

} // namespace

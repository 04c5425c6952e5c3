/*
 * Checks that each ClientMessage factory serializes to a JSON object with exactly the expected
 * members, by parsing jsonData back into a QJsonObject and comparing whole objects. A second test
 * reads the raw bytes to require compact output with the sample rate written as a plain integer.
 */
#include "wire/ClientMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace quillmark;

// A parse failure is recorded as a non-fatal failure, and the failed document's empty object is
// returned, so the caller's comparison fails too.
QJsonObject parsed(const ClientMessage& message)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.jsonData(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    return document.object();
}

TEST(ClientMessageEncode, EveryCaseHasExactlyItsMembers)
{
    // Whole objects are compared, so an extra or missing key fails a case as surely as a wrong
    // value. The text case carries a quote, a newline and an accented letter to show that escaping
    // survives the round trip.
    const struct {
        ClientMessage message;
        QJsonObject expected;
    } cases[] = {
        {ClientMessage::hello(QStringLiteral("s-1"), 16000, QStringLiteral("pcm_s16le"),
                              TypeFormat::markdown),
         {{QStringLiteral("type"), QStringLiteral("hello")},
          {QStringLiteral("sessionId"), QStringLiteral("s-1")},
          {QStringLiteral("sampleRate"), 16000},
          {QStringLiteral("encoding"), QStringLiteral("pcm_s16le")},
          {QStringLiteral("format"), QStringLiteral("markdown")}}},
        {ClientMessage::setFormat(TypeFormat::plaintext),
         {{QStringLiteral("type"), QStringLiteral("set_format")},
          {QStringLiteral("format"), QStringLiteral("plaintext")}}},
        {ClientMessage::text(QStringLiteral("say \"hi\"\n\u00e9"), true),
         {{QStringLiteral("type"), QStringLiteral("text")},
          {QStringLiteral("text"), QStringLiteral("say \"hi\"\n\u00e9")},
          {QStringLiteral("speak"), true}}},
        {ClientMessage::screen(QStringLiteral("/9j/AA==")),
         {{QStringLiteral("type"), QStringLiteral("screen")},
          {QStringLiteral("image"), QStringLiteral("/9j/AA==")}}},
        {ClientMessage::endAudio(), {{QStringLiteral("type"), QStringLiteral("end_audio")}}},
        {ClientMessage::bargeIn(), {{QStringLiteral("type"), QStringLiteral("barge_in")}}},
        {ClientMessage::ping(), {{QStringLiteral("type"), QStringLiteral("ping")}}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the message's type name, so a failing row can be told apart from
        // the others.
        SCOPED_TRACE(c.message.typeName().toStdString());
        EXPECT_EQ(parsed(c.message), c.expected);
    }
}

TEST(ClientMessageEncode, IsCompactWithAnIntegerSampleRate)
{
    const QByteArray json = ClientMessage::hello(QStringLiteral("s"), 16000,
                                                 QStringLiteral("pcm_s16le"), TypeFormat::plaintext)
                                .jsonData();
    EXPECT_FALSE(json.contains(' '));
    EXPECT_FALSE(json.contains('\n'));
    // The sample rate may be the last member or be followed by another, so both endings are
    // accepted. A form such as 16000.0 matches neither.
    EXPECT_TRUE(json.contains("\"sampleRate\":16000,") || json.endsWith("\"sampleRate\":16000}"));
}

} // namespace

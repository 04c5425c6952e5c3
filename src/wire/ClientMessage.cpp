/*
 * Builds the messages the client sends, as one variant over seven alternatives, each made by a
 * named factory, and writes them as compact JSON. typeName maps each alternative to its wire
 * "type" string. jsonData starts the object with that type, then adds the fields of the
 * alternative it holds. EndAudio, BargeIn and Ping carry only the type.
 */
#include "wire/ClientMessage.h"

#include "wire/Overloaded.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmark {

ClientMessage ClientMessage::hello(QString sessionId, int sampleRate, QString encoding,
                                   TypeFormat format)
{
    // The strings are taken by value and moved in, so callers that pass temporaries avoid a copy.
    return ClientMessage(Hello{std::move(sessionId), sampleRate, std::move(encoding), format});
}

ClientMessage ClientMessage::setFormat(TypeFormat format)
{
    return ClientMessage(SetFormat{format});
}

ClientMessage ClientMessage::text(QString text, bool speak)
{
    return ClientMessage(Text{std::move(text), speak});
}

ClientMessage ClientMessage::screen(QString imageBase64)
{
    return ClientMessage(Screen{std::move(imageBase64)});
}

ClientMessage ClientMessage::endAudio()
{
    return ClientMessage(EndAudio{});
}

ClientMessage ClientMessage::bargeIn()
{
    return ClientMessage(BargeIn{});
}

ClientMessage ClientMessage::ping()
{
    return ClientMessage(Ping{});
}

QString ClientMessage::typeName() const
{
    // The overload set has one lambda per alternative. An alternative added to the variant without
    // a matching lambda here fails to compile rather than getting a wrong name.
    return std::visit(Overloaded{
                          [](const Hello&) { return QStringLiteral("hello"); },
                          [](const SetFormat&) { return QStringLiteral("set_format"); },
                          [](const Text&) { return QStringLiteral("text"); },
                          [](const Screen&) { return QStringLiteral("screen"); },
                          [](const EndAudio&) { return QStringLiteral("end_audio"); },
                          [](const BargeIn&) { return QStringLiteral("barge_in"); },
                          [](const Ping&) { return QStringLiteral("ping"); },
                      },
                      m_value);
}

QByteArray ClientMessage::jsonData() const
{
    // QJsonObject keeps its keys sorted. For example, text("hi", true) writes
    // {"speak":true,"text":"hi","type":"text"} and ping() writes {"type":"ping"}.
    QJsonObject object{{QStringLiteral("type"), typeName()}};
    std::visit(Overloaded{
                   [&](const Hello& m) {
                       object.insert(QStringLiteral("sessionId"), m.sessionId);
                       // The sample rate goes out as a JSON number.
                       object.insert(QStringLiteral("sampleRate"), m.sampleRate);
                       object.insert(QStringLiteral("encoding"), m.encoding);
                       // hello and set_format both send the format as rawValue(format), so the two
                       // always agree on its form.
                       object.insert(QStringLiteral("format"), rawValue(m.format));
                   },
                   [&](const SetFormat& m) {
                       object.insert(QStringLiteral("format"), rawValue(m.format));
                   },
                   [&](const Text& m) {
                       object.insert(QStringLiteral("text"), m.text);
                       // speak goes out as a JSON boolean, whether true or false, so the field is
                       // present in every text message.
                       object.insert(QStringLiteral("speak"), m.speak);
                   },
                   [&](const Screen& m) { object.insert(QStringLiteral("image"), m.imageBase64); },
                   [](const EndAudio&) {},
                   [](const BargeIn&) {},
                   [](const Ping&) {},
               },
               m_value);
    // Qt's writer cannot fail on an object built from strings, integers and booleans; an
    // empty result would still be the documented answer to a writer error.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace quillmark

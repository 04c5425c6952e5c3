/*
 * Turns a command line "CASE field=value ..." into the JSON of one client message. encodeCommand
 * splits each argument at its first '=' into a Fields map. build then picks the message case by
 * name and takes out of the map each field it reads, using a default for any field that is
 * missing. Any name still left in the map after a successful build is reported as unknown. Bad
 * arguments give status 2, and success prints the JSON as one line.
 */
#include "wire/ClientMessage.h"
#include "ctl/Commands.h"

#include <QHash>
#include <QUuid>

#include <optional>

namespace quillmark::ctl {

namespace {

// build removes each field name it reads, so whatever remains after a successful build is the set
// of names the chosen case does not know.
struct Fields {
    QHash<QString, QString> values;

    QString take(const QString& name, const QString& fallback = {})
    {
        // take removes the entry it returns; a missing name gives the fallback and leaves the map
        // unchanged.
        return values.contains(name) ? values.take(name) : fallback;
    }
};

// Only the exact lowercase words are accepted; "True" or "1" gives nullopt.
std::optional<bool> parseBool(const QString& text)
{
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

// Builds the message or says what is wrong with the fields.
std::optional<ClientMessage> build(const QString& name, Fields& fields, QString& problem)
{
    if (name == u"hello") {
        // Defaults for hello are sampleRate 16000, format plaintext, encoding pcm_s16le and a
        // fresh brace-less UUID as sessionId; "sampleRate=abc" makes toInt fail and gives the
        // integer problem.
        bool rateOk = false;
        const int rate =
            fields.take(QStringLiteral("sampleRate"), QStringLiteral("16000")).toInt(&rateOk);
        const auto format =
            typeFormatFromRaw(fields.take(QStringLiteral("format"), QStringLiteral("plaintext")));
        if (!rateOk)
            problem = QStringLiteral("sampleRate must be an integer");
        else if (!format)
            problem = QStringLiteral("format must be markdown or plaintext");
        else
            return ClientMessage::hello(
                fields.take(QStringLiteral("sessionId"),
                            QUuid::createUuid().toString(QUuid::WithoutBraces)),
                rate, fields.take(QStringLiteral("encoding"), QStringLiteral("pcm_s16le")),
                *format);
    } else if (name == u"setFormat" || name == u"set_format") {
        const auto format =
            typeFormatFromRaw(fields.take(QStringLiteral("format"), QStringLiteral("plaintext")));
        if (!format)
            problem = QStringLiteral("format must be markdown or plaintext");
        else
            return ClientMessage::setFormat(*format);
    } else if (name == u"text") {
        const QString text = fields.take(QStringLiteral("text"));
        const auto speak = parseBool(fields.take(QStringLiteral("speak"), QStringLiteral("true")));
        if (!speak)
            problem = QStringLiteral("speak must be true or false");
        else
            return ClientMessage::text(text, *speak);
    } else if (name == u"screen") {
        // When both image and imageBase64 are given, image wins; both are taken, so neither is
        // later reported as an unknown field.
        QString image = fields.take(QStringLiteral("imageBase64"));
        if (fields.values.contains(QStringLiteral("image")))
            image = fields.take(QStringLiteral("image"));
        return ClientMessage::screen(image);
    } else if (name == u"endAudio" || name == u"end_audio") {
        return ClientMessage::endAudio();
    } else if (name == u"bargeIn" || name == u"barge_in") {
        return ClientMessage::bargeIn();
    } else if (name == u"ping") {
        return ClientMessage::ping();
    } else {
        problem = QStringLiteral("unknown message case '%1' (hello, setFormat, text, screen, "
                                 "endAudio, bargeIn, ping)")
                      .arg(name);
    }
    return std::nullopt;
}

} // namespace

// Prints the JSON that the application would send for one client message.
int encodeCommand(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        printError(QStringLiteral("usage: quillmarkctl encode CASE [field=value ...]"));
        return 2;
    }
    Fields fields;
    for (const QString& argument : arguments.mid(1)) {
        // equals <= 0 rejects both a missing '=' (index -1) and an empty name ("=x" gives 0); the
        // split is at the first '=', so "text=a=b" gives the value "a=b", and "text=" gives an
        // empty text.
        const qsizetype equals = argument.indexOf(u'=');
        if (equals <= 0) {
            printError(QStringLiteral("expected field=value, got '%1'").arg(argument));
            return 2;
        }
        // insert replaces, so a repeated field name keeps its last value.
        fields.values.insert(argument.left(equals), argument.mid(equals + 1));
    }
    QString problem;
    const std::optional<ClientMessage> message = build(arguments.first(), fields, problem);
    if (!message) {
        printError(problem);
        return 2;
    }
    // This check runs only after a successful build; for example "ping speak=true" builds a ping
    // and then fails with "ping has no field 'speak'". When several names are left, only one of
    // them is named.
    if (!fields.values.isEmpty()) {
        printError(QStringLiteral("%1 has no field '%2'")
                       .arg(arguments.first(), fields.values.keys().first()));
        return 2;
    }
    printLine(message->jsonData());
    return 0;
}

} // namespace quillmark::ctl

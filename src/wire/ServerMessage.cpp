/*
 * Decodes one gateway text message into a ServerMessage. decode checks the UTF-8 and the JSON
 * shape and reads the "type" member. decodeObject then picks the case and fills its fields through
 * typed member readers, which fall back to defaults instead of failing. Input that is not a JSON
 * object with a string type becomes Unknown carrying the whole text, and an unrecognised type
 * becomes Unknown carrying just the type name. caseName maps each case to the name the core uses,
 * which for some cases differs from the wire type, e.g. speak_start and speakStart.
 */
#include "wire/ServerMessage.h"

#include "wire/Overloaded.h"
#include "wire/WebsiteAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace quillmark {

namespace {

// Member readers: each takes the member's value when it has the expected JSON type and the
// default otherwise. A missing member reads as undefined, which no reader accepts.

QString readString(const QJsonObject& object, QStringView key, const QString& fallback = {})
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool readBool(const QJsonObject& object, QStringView key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// An integral JSON number that fits the integer type; anything else is mistyped.
int readInteger(const QJsonObject& object, QStringView key, int fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles, so 3.0 passes and becomes 3, while 2.5 and non-finite values
    // take the fallback.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return fallback;
    // The range is checked before the cast, because converting an out-of-range double to int is
    // undefined; 3e9 takes the fallback.
    if (number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(number);
}

// The optional form lets billing's currentPeriodEnd stay absent instead of becoming zero.
std::optional<double> readNumber(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

double readNumber(const QJsonObject& object, QStringView key, double fallback)
{
    return readNumber(object, key).value_or(fallback);
}

QStringList readStringArray(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    QStringList strings;
    strings.reserve(array.size());
    for (const QJsonValue& element : array) {
        // A single non-string element, as in ["ctrl", 1], empties the whole list rather than
        // dropping only that element.
        if (!element.isString())
            return {};
        strings.append(element.toString());
    }
    return strings;
}

// One element of another type makes the whole list empty.
QList<QJsonObject> readObjectArray(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return {};
        objects.append(element.toObject());
    }
    return objects;
}

std::optional<KeyAction> keyActionFrom(const QJsonObject& object)
{
    const QString key = readString(object, u"key");
    // An action without a non-empty string key is dropped, which keeps KeyAction's rule that key
    // is never empty.
    if (key.isEmpty())
        return std::nullopt;
    // The wire member is "repeat". Zero or negative values are raised to 1, so {"repeat":0} gives
    // repeatCount 1, and a fractional 2.5 falls back to 1.
    return KeyAction{key, readStringArray(object, u"modifiers"),
                     std::max(1, readInteger(object, u"repeat", 1))};
}

ServerMessage decodeObject(const QString& type, const QJsonObject& o)
{
    if (type == u"ready")
        return ServerMessage::Ready{readString(o, u"userId"), readString(o, u"sessionId")};
    if (type == u"transcript")
        return ServerMessage::Transcript{readString(o, u"text"), readBool(o, u"final", false)};
    if (type == u"assistant_text")
        return ServerMessage::AssistantText{readString(o, u"text")};
    if (type == u"speak_start")
        return ServerMessage::SpeakStart{readString(o, u"utteranceId"),
                                         readInteger(o, u"sampleRate", 24000),
                                         readString(o, u"encoding", QStringLiteral("pcm_s16le"))};
    if (type == u"speak_end")
        return ServerMessage::SpeakEnd{readString(o, u"utteranceId")};
    if (type == u"type") {
        // A missing format, or an unknown one such as "html", falls back to plaintext.
        const QString format = readString(o, u"format", QStringLiteral("plaintext"));
        // An empty or missing label becomes absent, so Type::label is never an empty string.
        const QString label = readString(o, u"label");
        return ServerMessage::Type{readString(o, u"text"),
                                   typeFormatFromRaw(format).value_or(TypeFormat::plaintext),
                                   label.isEmpty() ? std::nullopt : std::optional(label)};
    }
    if (type == u"key") {
        ServerMessage::Key key;
        // Invalid actions are skipped one at a time, but one non-object element empties the whole
        // array first and gives a Key with no actions.
        for (const QJsonObject& action : readObjectArray(o, u"actions")) {
            if (auto parsed = keyActionFrom(action))
                key.actions.append(std::move(*parsed));
        }
        return key;
    }
    if (type == u"highlight")
        return ServerMessage::Highlight{readNumber(o, u"x", 0), readNumber(o, u"y", 0),
                                        readNumber(o, u"width", 0), readNumber(o, u"height", 0),
                                        readNumber(o, u"durationMs", 2500)};
    if (type == u"notify")
        return ServerMessage::Notify{readString(o, u"title", QStringLiteral("Quillmark")),
                                     readString(o, u"body"), readBool(o, u"spoken", false)};
    // Missing URLs default to the website's account and top-up pages, built from the configured
    // root.
    if (type == u"billing")
        return ServerMessage::Billing{BillingInfo{
            readNumber(o, u"balanceUsd", 0),
            readBool(o, u"subscriptionActive", false),
            readString(o, u"subscriptionStatus", QStringLiteral("none")),
            readNumber(o, u"currentPeriodEnd"),
            readString(o, u"accountUrl", website::accountPage()),
            readString(o, u"topupUrl", website::topupPage()),
        }};
    if (type == u"error")
        return ServerMessage::Error{readString(o, u"code", QStringLiteral("unknown")),
                                    readString(o, u"message")};
    if (type == u"pong")
        return ServerMessage::Pong{};
    // Any other type string, including an empty one, is kept by name.
    return ServerMessage::Unknown{type};
}

} // namespace

ServerMessage ServerMessage::decode(QByteArrayView bytes)
{
    // Text that is not UTF-8 cannot be JSON; it is carried as a marker rather than as mojibake.
    if (!bytes.isValidUtf8())
        return Unknown{QStringLiteral("<binary>")};

    // The lambda delays the UTF-8 conversion, so it happens only on the failure paths.
    const auto wholeText = [&] { return Unknown{QString::fromUtf8(bytes)}; };

    QJsonParseError error{};
    // fromRawData wraps the view's bytes without copying them; the wrapper is used only inside
    // this call, while bytes is still alive.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()), &error);
    // Valid JSON that is an array or a scalar, such as [1,2], also ends up here and is kept whole.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return wholeText();

    const QJsonObject object = document.object();
    const QJsonValue type = object.value(u"type");
    // The object {} and objects whose type is missing or not a string, e.g. {"type":5}, are kept
    // whole as well.
    if (object.isEmpty() || !type.isString())
        return wholeText();

    return decodeObject(type.toString(), object);
}

QString ServerMessage::caseName() const
{
    // These names are camelCase, not the snake_case wire types, so assistantText, speakStart and
    // speakEnd differ from what the gateway sends.
    return std::visit(Overloaded{
                          [](const Ready&) { return QStringLiteral("ready"); },
                          [](const Transcript&) { return QStringLiteral("transcript"); },
                          [](const AssistantText&) { return QStringLiteral("assistantText"); },
                          [](const SpeakStart&) { return QStringLiteral("speakStart"); },
                          [](const SpeakEnd&) { return QStringLiteral("speakEnd"); },
                          [](const Type&) { return QStringLiteral("type"); },
                          [](const Key&) { return QStringLiteral("key"); },
                          [](const Highlight&) { return QStringLiteral("highlight"); },
                          [](const Notify&) { return QStringLiteral("notify"); },
                          [](const Billing&) { return QStringLiteral("billing"); },
                          [](const Error&) { return QStringLiteral("error"); },
                          [](const Unknown&) { return QStringLiteral("unknown"); },
                          [](const Pong&) { return QStringLiteral("pong"); },
                      },
                      m_value);
}

} // namespace quillmark

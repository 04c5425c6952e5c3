/*
 * Turns a decoded gateway event into one ordered JSON line. describe writes the case name, then
 * visits the variant and appends that case's fields through JsonLine. The helpers write an absent
 * optional text as null and key actions as an array of objects. Pong adds nothing beyond the case
 * name.
 */
#include "wire/MessageDescription.h"

#include "wire/JsonLine.h"
#include "wire/Overloaded.h"

#include <QJsonArray>

namespace quillmark {

namespace {

QJsonValue optionalText(const std::optional<QString>& text)
{
    // An empty optional becomes JSON null rather than an empty string.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QByteArray describeActions(const QList<KeyAction>& actions)
{
    // The array is joined by hand so that each element keeps JsonLine's key order; a QJsonObject
    // would sort the keys. An empty list gives [].
    QByteArray list = "[";
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (i > 0)
            list += ',';
        list += JsonLine()
                    .add(u"key", actions[i].key)
                    .add(u"modifiers", QJsonArray::fromStringList(actions[i].modifiers))
                    .add(u"repeatCount", actions[i].repeatCount)
                    .toJson();
    }
    return list + ']';
}

} // namespace

QByteArray describe(const ServerMessage& message)
{
    using M = ServerMessage;
    JsonLine line;
    // The case name goes first so that it leads every line, e.g.
    // {"case":"speakEnd","utteranceId":"u1"}.
    line.add(u"case", message.caseName());
    std::visit(
        Overloaded{
            [&](const M::Ready& e) {
                line.add(u"userId", e.userId).add(u"sessionId", e.sessionId);
            },
            [&](const M::Transcript& e) { line.add(u"text", e.text).add(u"isFinal", e.isFinal); },
            [&](const M::AssistantText& e) { line.add(u"text", e.text); },
            [&](const M::SpeakStart& e) {
                line.add(u"utteranceId", e.utteranceId)
                    .add(u"sampleRate", e.sampleRate)
                    .add(u"encoding", e.encoding);
            },
            [&](const M::SpeakEnd& e) { line.add(u"utteranceId", e.utteranceId); },
            [&](const M::Type& e) {
                // The format is written by its wire name, "markdown" or "plaintext", and not as
                // the enum's number.
                line.add(u"text", e.text)
                    .add(u"format", rawValue(e.format))
                    .add(u"label", optionalText(e.label));
            },
            [&](const M::Key& e) { line.addRaw(u"actions", describeActions(e.actions)); },
            [&](const M::Highlight& e) {
                line.add(u"x", e.x)
                    .add(u"y", e.y)
                    .add(u"width", e.width)
                    .add(u"height", e.height)
                    .add(u"durationMs", e.durationMs);
            },
            [&](const M::Notify& e) {
                line.add(u"title", e.title).add(u"body", e.body).add(u"spoken", e.spoken);
            },
            [&](const M::Billing& e) {
                const BillingInfo& b = e.info;
                // currentPeriodEnd is written as null when it is absent; every other billing field
                // is always written.
                line.add(u"balanceUsd", b.balanceUsd)
                    .add(u"subscriptionActive", b.subscriptionActive)
                    .add(u"subscriptionStatus", b.subscriptionStatus)
                    .add(u"currentPeriodEnd", b.currentPeriodEnd ? QJsonValue(*b.currentPeriodEnd)
                                                                 : QJsonValue(QJsonValue::Null))
                    .add(u"accountUrl", b.accountUrl)
                    .add(u"topupUrl", b.topupUrl);
            },
            [&](const M::Error& e) { line.add(u"code", e.code).add(u"message", e.message); },
            [&](const M::Unknown& e) { line.add(u"payload", e.payload); },
            [](const M::Pong&) {},
        },
        message.value());
    return line.toJson();
}

} // namespace quillmark

/*
 * Reads a scenario JSON file into lists of actions keyed by trigger. load reads and checks the
 * file, then parse fills each trigger's list through parseActions, which turns each array element
 * into one Action through parseAction. The first error stops parsing, leaves its message in error
 * and makes the result empty, so a caller never gets a partly parsed scenario. Relative speech
 * file paths are resolved against the base folder that load passes down.
 */
#include "Scenario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace quillmark::gateway {

namespace {

std::optional<Action> parseAction(const QJsonValue& value, const QString& baseFolder,
                                  QString& error)
{
    const QJsonObject object = value.toObject();
    // toObject gives an empty object for a non-object value, so isObject is what rejects it; a
    // member count other than one also fails, e.g. {"wait":100,"drop":null}.
    if (!value.isObject() || object.size() != 1) {
        error = QStringLiteral("an action is an object with one member");
        return std::nullopt;
    }
    const QString name = object.begin().key();
    const QJsonValue argument = object.begin().value();
    Action action;
    if (name == u"send") {
        action.kind = Action::Kind::sendEvent;
        action.event = argument.toObject();
    } else if (name == u"sendText") {
        action.kind = Action::Kind::sendText;
        action.text = argument.toString();
    } else if (name == u"sendLarge") {
        action.kind = Action::Kind::sendLarge;
        // A missing or non-numeric argument gives 1 << 20, that is 1048576 bytes.
        action.size = argument.toInteger(1 << 20);
    } else if (name == u"speech") {
        const QJsonObject speech = argument.toObject();
        action.kind = Action::Kind::speech;
        action.file = QDir(baseFolder).absoluteFilePath(speech.value(u"file").toString());
        // chunkBytes is either one size or an array of sizes; when missing it becomes the single
        // size 4800.
        const QJsonValue chunks = speech.value(u"chunkBytes");
        if (chunks.isArray()) {
            for (const QJsonValue& chunk : chunks.toArray())
                action.chunkSizes.append(chunk.toInteger());
        } else {
            action.chunkSizes.append(chunks.toInteger(4800));
        }
        action.sampleRate = speech.value(u"sampleRate").toInt(24000);
        action.realtime = speech.value(u"realtime").toBool(true);
        // An empty chunkBytes array arrives here with no sizes, so it is rejected here, and zero
        // or negative sizes are rejected below.
        if (action.chunkSizes.isEmpty()) {
            error = QStringLiteral("speech needs at least one chunk size");
            return std::nullopt;
        }
        for (qint64 size : action.chunkSizes) {
            if (size <= 0) {
                error = QStringLiteral("speech chunk sizes must be positive");
                return std::nullopt;
            }
        }
    } else if (name == u"wait") {
        action.kind = Action::Kind::wait;
        action.milliseconds = argument.toInt();
    } else if (name == u"close") {
        action.kind = Action::Kind::close;
        // With no code the close uses 1000; the reason defaults to an empty string.
        action.code = argument.toObject().value(u"code").toInt(1000);
        action.reason = argument.toObject().value(u"reason").toString();
    } else if (name == u"drop") {
        action.kind = Action::Kind::drop;
    } else if (name == u"stopReading") {
        action.kind = Action::Kind::stopReading;
    } else {
        error = QStringLiteral("unknown action \"%1\"").arg(name);
        return std::nullopt;
    }
    return action;
}

bool parseActions(const QJsonValue& value, const QString& baseFolder, Actions& actions,
                  QString& error)
{
    // A trigger absent from the file is not an error; its list stays empty.
    if (value.isUndefined())
        return true;
    if (!value.isArray()) {
        error = QStringLiteral("a trigger holds a list of actions");
        return false;
    }
    for (const QJsonValue& element : value.toArray()) {
        // On failure the actions already appended stay in the list, but parse then returns no
        // scenario at all.
        std::optional<Action> action = parseAction(element, baseFolder, error);
        if (!action)
            return false;
        actions.append(std::move(*action));
    }
    return true;
}

} // namespace

std::optional<Scenario> Scenario::load(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return parse(document.object(), QFileInfo(path).absolutePath(), error);
}

std::optional<Scenario> Scenario::parse(const QJsonObject& object, const QString& baseFolder,
                                        QString& error)
{
    Scenario scenario;
    const QJsonObject frames = object.value(u"afterAudioFrames").toObject();
    // && short-circuits, so after the first failing trigger the later ones are not parsed and
    // error keeps the first message.
    bool ok =
        parseActions(object.value(u"afterConnect"), baseFolder, scenario.afterConnect, error) &&
        parseActions(object.value(u"afterHello"), baseFolder, scenario.afterHello, error) &&
        parseActions(object.value(u"afterEndAudio"), baseFolder, scenario.afterEndAudio, error) &&
        parseActions(object.value(u"afterText"), baseFolder, scenario.afterText, error) &&
        parseActions(object.value(u"afterBargeIn"), baseFolder, scenario.afterBargeIn, error);
    for (auto it = frames.begin(); ok && it != frames.end(); ++it) {
        bool isNumber = false;
        // JSON keys are strings, so each is read as a positive integer: "10" selects the actions
        // after the tenth frame, while "ten", "0" or "-3" is rejected.
        const qint64 count = it.key().toLongLong(&isNumber);
        if (!isNumber || count <= 0) {
            error = QStringLiteral("afterAudioFrames keys are frame counts");
            return std::nullopt;
        }
        ok = parseActions(it.value(), baseFolder, scenario.afterAudioFrames[count], error);
    }
    const QJsonObject every = object.value(u"everyAudioFrames").toObject();
    if (ok && !every.isEmpty()) {
        // Present but without a numeric count, the count reads as 0 and is rejected below; an
        // absent or empty everyAudioFrames object leaves the count at 0.
        scenario.everyAudioFrames = every.value(u"count").toInteger();
        if (scenario.everyAudioFrames <= 0) {
            error = QStringLiteral("everyAudioFrames needs a positive count");
            return std::nullopt;
        }
        ok = parseActions(every.value(u"actions"), baseFolder, scenario.everyAudioFramesActions,
                          error);
    }
    if (!ok)
        return std::nullopt;
    return scenario;
}

} // namespace quillmark::gateway

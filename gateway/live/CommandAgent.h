#pragma once

#include "wire/TypeFormat.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace quillmark::gateway::live {

/// What the agent answers to one utterance: the desktop events to send and the sentence it says
/// and shows.
struct AgentReply {
    QList<QJsonObject> events;
    QString sentence;
};

/// The live gateway's agent: a handful of spoken commands, "type WORDS", "press KEYS",
/// "highlight the top left" (or another quarter, or the middle) and "remind me WORDS". Anything
/// else gets a polite word on what it can do. Pure logic.
AgentReply answer(const QString& utterance, TypeFormat format);

/// The sentence for anything that is not a command.
QString helpSentence();

} // namespace quillmark::gateway::live

#pragma once

#include <QByteArray>
#include <QStringList>

namespace quillmark::gateway::live {

/// The words recognised besides the commands' own, from the word list built into the program.
QStringList vocabulary();

/// The recognition grammar (JSGF): "type WORDS", "press KEYS" ("press control shift t",
/// "press escape twice"), "highlight the top left" (top right, bottom left, bottom right,
/// middle), "remind me WORDS", and any sequence of words.
QByteArray grammar(const QStringList& vocabulary);

} // namespace quillmark::gateway::live

/*
 * Builds the speech recognizer's JSGF grammar from a fixed command skeleton and a word list read
 * from a Qt resource. vocabulary supplies the free words, and grammar puts the letters a to z and
 * those words into the skeleton's two placeholders.
 */
#include "Grammar.h"

#include <QFile>

namespace quillmark::gateway::live {

QStringList vocabulary()
{
    QFile file(QStringLiteral(":/quillmark/gateway/words.txt"));
    QStringList words;
    // If the resource cannot be opened the list is simply empty; no error is reported.
    if (!file.open(QIODevice::ReadOnly))
        return words;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray word = line.trimmed().toLower();
        // Lines are trimmed and lowercased; blank lines and lines starting with # are skipped.
        if (!word.isEmpty() && !word.startsWith('#'))
            words.append(QString::fromUtf8(word));
    }
    return words;
}

QByteArray grammar(const QStringList& vocabulary)
{
    QStringList letters;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        letters.append(QString(QChar(c)));
    // %1 receives the letters as single-letter keys and %2 the vocabulary, each joined as JSGF
    // alternatives separated by " | ".
    const QString words = vocabulary.join(QStringLiteral(" | "));
    const QString text =
        QStringLiteral(
            "#JSGF V1.0;\n"
            "grammar quillmark;\n"
            "public <utterance> = <type> | <press> | <highlight> | <remind> | <words>;\n"
            "<type> = type <words>;\n"
            "<press> = press <modifier>* <key> [<repeat>];\n"
            "<modifier> = control | shift | alt;\n"
            "<key> = escape | enter | return | tab | space | back space | delete | up | down\n"
            "      | left | right | home | end | page up | page down | <digit> | %1;\n"
            "<digit> = zero | one | two | three | four | five | six | seven | eight | nine;\n"
            "<repeat> = once | twice | (two | three | four | five) times;\n"
            "<highlight> = highlight the (top left | top right | bottom left | bottom right"
            " | middle);\n"
            "<remind> = remind me <words>;\n"
            "<words> = <word>+;\n"
            "<word> = %2;\n")
            .arg(letters.join(QStringLiteral(" | ")), words);
    return text.toUtf8();
}

} // namespace quillmark::gateway::live

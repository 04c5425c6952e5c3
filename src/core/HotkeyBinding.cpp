/*
 * Parses a hot-key binding's portable text into its modifiers and key, decides whether it can
 * serve as the global hot key, and builds the sentences shown when another program holds a key.
 */
#include "core/HotkeyBinding.h"

namespace quillmark::HotkeyBinding {

namespace {

const QStringList modifierNames = {QStringLiteral("Ctrl"), QStringLiteral("Alt"),
                                   QStringLiteral("Shift"), QStringLiteral("Meta")};

} // namespace

QStringList split(const QString& text)
{
    QStringList parts;
    QString part;
    // For example, "Ctrl++" gives "Ctrl" and then the key "+".
    for (const QChar c : text) {
        // A "+" that starts a part is the key itself ("Ctrl++"); any other "+" ends a part.
        if (c == QLatin1Char('+') && !part.isEmpty()) {
            parts.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    // This rejects an empty key ("Ctrl+"), a list of several combinations (", ") and a key that is
    // itself a modifier ("Ctrl+Shift"). Name matching is case-sensitive.
    if (part.isEmpty() || text.contains(QStringLiteral(", ")) || modifierNames.contains(part))
        return {};
    for (const QString& modifier : parts) {
        // Each modifier must be known and appear only once: "Ctrl+Ctrl+K" is rejected.
        if (!modifierNames.contains(modifier) || parts.count(modifier) > 1)
            return {};
    }
    parts.append(part);
    return parts;
}

QString refusal(const QString& text)
{
    const QStringList parts = split(text);
    if (parts.isEmpty())
        return QStringLiteral("That can't be a shortcut. Try another.");
    // Any modifier besides Shift makes the text acceptable. A bare key has no modifiers to check,
    // so "K" gets the same refusal as "Shift+K".
    for (const QString& modifier : parts.mid(0, parts.size() - 1)) {
        if (modifier != u"Shift")
            return {};
    }
    return QStringLiteral("Hold Ctrl, Alt or Super with the key.");
}

QString conflictSentence(const QString& text)
{
    return text +
           QStringLiteral(" is used by another program \u2014 choose a shortcut in Settings");
}

QString keptSentence(const QString& text, const QString& kept)
{
    return text + QStringLiteral(" is used by another program \u2014 ") + kept +
           QStringLiteral(" stays your shortcut.");
}

} // namespace quillmark::HotkeyBinding

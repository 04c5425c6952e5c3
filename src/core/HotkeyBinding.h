#pragma once

#include <QString>
#include <QStringList>

/// The global hot key's binding: one key with its modifiers, kept as portable text ("Alt+Space",
/// "Ctrl+Alt+K"), as Qt's key sequences write it. Modifier names: Ctrl, Alt, Shift, Meta (the
/// Super key).
namespace quillmark::HotkeyBinding {

/// The binding a new user gets.
inline QString defaultText()
{
    return QStringLiteral("Alt+Space");
}

/// The modifier names of `text`, then its key as the last entry; empty when `text` is not one
/// combination of known modifiers and a key that is not itself a modifier.
QStringList split(const QString& text);

/// Why `text` cannot be the hot key; empty when it can. A key needs Ctrl, Alt or Meta: alone or
/// with Shift it would take a character away from typing everywhere.
QString refusal(const QString& text);

/// What the status line and the settings say while another program holds `text`.
QString conflictSentence(const QString& text);
/// What the settings say when a newly chosen `text` is held by another program, so that `kept`
/// stays the hot key.
QString keptSentence(const QString& text, const QString& kept);

} // namespace quillmark::HotkeyBinding

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmark::ui {

/// The label in a typed note's sentence ("Typed out <label> for you"); "a draft" when the note
/// has none (an empty label counts as none).
QString typedNoteLabel(const std::optional<QString>& label);

/// The footer's account text: the e-mail address, or "Signed in" without one.
QString footerEmail(const QString& email);

// Texts that name the key binding that toggles listening, given as text ("Alt+Space").

/// "Talk (Alt+Space)", or "Stop (Alt+Space)" while listening.
QString talkTooltip(bool isListening, const QString& binding);
/// The composer's placeholder.
QString composerPlaceholder(const QString& binding);
/// The empty transcript's second line.
QString emptyStateHint(const QString& binding);
/// One key cap per key of the binding: "Ctrl+Alt+Space" gives Ctrl, Alt, Space; a "+" key stays
/// a key ("Ctrl++" gives Ctrl, +).
QStringList keycaps(const QString& binding);

/// The memory button's tooltip, ending with the product website's domain name.
QString memoryTooltip();

/// The header's leading and top padding; the window's own buttons take room when drawn over it.
double headerLeadingPadding(bool showsWindowControls);
double headerTopPadding(bool showsWindowControls);

} // namespace quillmark::ui

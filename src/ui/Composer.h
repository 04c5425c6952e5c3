#pragma once

#include <QString>

namespace quillmark::ui {

/// The draft as it is sent: without whitespace and line breaks at either end.
QString trimmedDraft(const QString& draft);

/// Whether the draft has anything to send.
bool canSend(const QString& draft);

} // namespace quillmark::ui

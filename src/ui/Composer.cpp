/*
 * Gives the draft as sent (trimmed) and whether any text remains.
 */
#include "ui/Composer.h"

namespace quillmark::ui {

QString trimmedDraft(const QString& draft)
{
    return draft.trimmed();
}

bool canSend(const QString& draft)
{
    return !trimmedDraft(draft).isEmpty();
}

} // namespace quillmark::ui

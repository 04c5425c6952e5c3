/*
 * Keeps the conversation's rows in order and edits some in place. An open (non-final) user row
 * receives the live transcription until it is final. An open assistant row after the newest user
 * row receives the streaming reply. Typed notes get an id that later calls use to mark or expand
 * them. A turn placeholder is an empty open user row, which upsertUser fills or
 * removeTrailingEmptyPlaceholder drops.
 */
#include "core/Transcript.h"

namespace quillmark {

using Role = TranscriptEntry::Role;
using Kind = TranscriptEntry::Kind;

void Transcript::appendTurnPlaceholder()
{
    m_rows.append(TranscriptEntry::message(Role::user, {}, false));
}

void Transcript::appendUserMessage(const QString& text)
{
    m_rows.append(TranscriptEntry::message(Role::user, text, true));
}

void Transcript::upsertUser(const QString& text, bool isFinal)
{
    // The scan runs from the newest row and takes the latest open user row, even if assistant rows
    // follow it; with none, a new row is added.
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row) {
        if (row->role == Role::user && !row->isFinal) {
            row->text = text;
            row->isFinal = isFinal;
            return;
        }
    }
    m_rows.append(TranscriptEntry::message(Role::user, text, isFinal));
}

void Transcript::upsertAssistant(const QString& text)
{
    // The open assistant row belongs to the exchange after the newest user row: a reply never
    // overwrites the answer to an earlier question.
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row) {
        // Example: rows [user Q1, open assistant A1, user Q2] meet Q2 first and stop, so a new
        // assistant row is appended and A1 is left alone.
        if (row->role == Role::user)
            break;
        // Final rows (notifications, typed notes) are skipped, and the scan goes on past them.
        if (!row->isFinal) {
            row->text = text;
            return;
        }
    }
    m_rows.append(TranscriptEntry::message(Role::assistant, text, false));
}

QUuid Transcript::appendTypedNote(const QString& content, TypeFormat format,
                                  const std::optional<QString>& label)
{
    // The shown text is the label or "a draft". The label is also kept on its own, possibly empty;
    // the note starts typed and collapsed.
    m_rows.append(TranscriptEntry{QUuid::createUuid(), Role::assistant,
                                  label.value_or(QStringLiteral("a draft")), true, Kind::typed,
                                  label, content, format, false});
    return m_rows.last().id;
}

bool Transcript::markNotTyped(const QUuid& id)
{
    for (TranscriptEntry& row : m_rows) {
        // Only typed rows can be marked; an id of any other row returns false.
        if (row.id == id && row.kind == Kind::typed) {
            row.notTyped = true;
            return true;
        }
    }
    return false;
}

void Transcript::appendNotification(const QString& body)
{
    m_rows.append(TranscriptEntry::message(Role::assistant, body, true));
}

bool Transcript::removeTrailingEmptyPlaceholder()
{
    if (m_rows.isEmpty())
        return false;
    const TranscriptEntry& last = m_rows.last();
    // Only an empty open user row is removed; once upsertUser has written text or made it final,
    // it stays.
    if (last.role != Role::user || !last.text.isEmpty() || last.isFinal)
        return false;
    m_rows.removeLast();
    return true;
}

bool Transcript::toggleExpanded(const QUuid& id)
{
    for (TranscriptEntry& row : m_rows) {
        // Rows of any kind can be toggled.
        if (row.id == id) {
            row.expanded = !row.expanded;
            return true;
        }
    }
    return false;
}

} // namespace quillmark

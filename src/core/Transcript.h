#pragma once

#include "core/TranscriptEntry.h"

#include <QList>

namespace quillmark {

/// The conversation's rows and the rules by which they are made and updated. Rows are only
/// appended, never reordered; the one removal is the empty placeholder of a turn whose
/// microphone failed.
class Transcript {
public:
    const QList<TranscriptEntry>& rows() const { return m_rows; }

    /// A listening turn opened: an empty user row, not final.
    void appendTurnPlaceholder();
    /// A typed chat message: a final user row.
    void appendUserMessage(const QString& text);
    /// Fills the newest open user row, or starts a new one when none is open.
    void upsertUser(const QString& text, bool isFinal);
    /// Replaces the text of the open assistant row of the current exchange, or starts one.
    void upsertAssistant(const QString& text);
    /// Records text the agent typed elsewhere; the row shows the label, or "a draft". Returns the
    /// new row's id.
    QUuid appendTypedNote(const QString& content, TypeFormat format,
                          const std::optional<QString>& label);
    /// Records that the typed note with this id could not be typed. Returns whether a typed note
    /// was found.
    bool markNotTyped(const QUuid& id);
    /// A notification the agent posted: a final assistant row holding its body.
    void appendNotification(const QString& body);
    /// Removes the last row if it is an empty, open user row. Returns whether it did.
    bool removeTrailingEmptyPlaceholder();
    /// Flips `expanded` of the first row with this id. Returns whether a row was found.
    bool toggleExpanded(const QUuid& id);

private:
    QList<TranscriptEntry> m_rows;
};

} // namespace quillmark

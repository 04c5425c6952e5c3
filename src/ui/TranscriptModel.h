#pragma once

#include "core/AppState.h"
#include "core/TranscriptEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace quillmark {

/// The rows a person sees: an opened turn's row shows only once it has text.
QList<TranscriptEntry> visibleRows(const QList<TranscriptEntry>& rows);

/// The conversation as the panel's list shows it: the rows of `AppState`'s transcript whose
/// text is not empty, in transcript order, each known by its id.
///
/// When the transcript changes the model tells its view only what changed, matching rows by id:
/// an edited row is one `dataChanged`, rows that appear (added, or their text no longer empty)
/// are inserted, rows that go are removed, and only rows that trade places reset the model. So
/// a new partial transcript redraws one row, not the list. Main thread.
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(quillmark::AppState* state READ state WRITE setState NOTIFY stateChanged)

public:
    enum RowRole {
        RowIdRole = Qt::UserRole + 1,
        RoleRole,
        TextRole,
        IsFinalRole,
        KindRole,
        TypedLabelRole,
        TypedContentRole,
        TypedFormatRole,
        ExpandedRole,
        NotTypedRole,
    };
    Q_ENUM(RowRole)

    explicit TranscriptModel(QObject* parent = nullptr);

    AppState* state() const { return m_state; }
    /// Follows `state`'s transcript (nothing when null); the model resets.
    void setState(AppState* state);

    /// Shows the visible ones of `rows`, telling the view the narrowest change.
    void setRows(const QList<TranscriptEntry>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The value of one role of a row, as the view reads it.
    static QVariant roleValue(const TranscriptEntry& row, int role);

signals:
    void stateChanged();
    /// Rows were added, edited or removed: the view scrolls to the bottom.
    void rowsEdited();

private:
    void follow();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_transcriptConnection;
    QList<TranscriptEntry> m_rows;
};

} // namespace quillmark

/*
 * Keeps a list model of the visible transcript rows in step with an AppState's transcript.
 * setState resets the model from the state's transcript and connects transcriptChanged to follow,
 * which hands each new transcript to setRows. setRows matches old and new rows by id. When the
 * surviving rows keep their order, it reports removals, then insertions, then data changes, each
 * run of neighbouring rows as one notification; otherwise it resets. rowsEdited fires after any
 * change so the view can scroll.
 */
#include "ui/TranscriptModel.h"

#include <QSet>

namespace quillmark {

QList<TranscriptEntry> visibleRows(const QList<TranscriptEntry>& rows)
{
    QList<TranscriptEntry> visible;
    for (const TranscriptEntry& row : rows) {
        if (!row.text.isEmpty())
            visible.append(row);
    }
    return visible;
}

namespace {

QSet<QUuid> idsOf(const QList<TranscriptEntry>& rows)
{
    QSet<QUuid> ids;
    for (const TranscriptEntry& row : rows)
        ids.insert(row.id);
    return ids;
}

/// Whether the rows of `before` that are still in `after` come in the same order there.
bool keepsOrder(const QList<TranscriptEntry>& before, const QList<TranscriptEntry>& after,
                const QSet<QUuid>& afterIds)
{
    // next only moves forward, so each surviving row must be found after the one before it.
    // Example: before A,B and after B,A; A is found at index 1, then B is searched from 2 and not
    // found, giving false.
    qsizetype next = 0;
    for (const TranscriptEntry& row : before) {
        if (!afterIds.contains(row.id))
            continue;
        while (next < after.size() && after[next].id != row.id)
            ++next;
        if (next == after.size())
            return false;
        ++next;
    }
    return true;
}

} // namespace

TranscriptModel::TranscriptModel(QObject* parent) : QAbstractListModel(parent) {}

void TranscriptModel::setState(AppState* state)
{
    if (state == m_state)
        return;
    // Drops every connection from the old state to this model, the destroyed handler included.
    if (m_state)
        m_state->disconnect(this);
    m_state = state;
    if (m_state) {
        connect(m_state, &AppState::transcriptChanged, this, &TranscriptModel::follow);
        // When the state is destroyed, the rows are cleared inside a reset so the view shows
        // nothing.
        connect(m_state, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows.clear();
            endResetModel();
            emit stateChanged();
        });
    }
    beginResetModel();
    m_rows = m_state ? visibleRows(m_state->transcript()) : QList<TranscriptEntry>();
    endResetModel();
    emit stateChanged();
    emit rowsEdited();
}

void TranscriptModel::follow()
{
    if (m_state)
        setRows(m_state->transcript());
}

void TranscriptModel::setRows(const QList<TranscriptEntry>& rows)
{
    const QList<TranscriptEntry> next = visibleRows(rows);
    const QSet<QUuid> nextIds = idsOf(next);
    if (nextIds.size() != next.size() || idsOf(m_rows).size() != m_rows.size() ||
        !keepsOrder(m_rows, next, nextIds)) {
        // Rows traded places (or ids repeat): no narrower change describes that.
        beginResetModel();
        m_rows = next;
        endResetModel();
        emit rowsEdited();
        return;
    }

    bool edited = false;
    // Rows that went, each run of neighbours as one removal, from the end so that the indices
    // still to come stay valid.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (nextIds.contains(m_rows[i].id)) {
            --i;
            continue;
        }
        // Example: old rows A,B,C,D where only A and D stay. At i=3 D is kept; at i=2 C is gone,
        // and i runs down past B to 0, giving one removal of rows 1 to 2.
        const qsizetype last = i;
        while (i >= 0 && !nextIds.contains(m_rows[i].id))
            --i;
        const qsizetype first = i + 1;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        edited = true;
    }

    // Rows that came, each run of neighbours as one insertion. What is left of the old rows is
    // now an ordered part of the new ones.
    for (qsizetype j = 0; j < next.size();) {
        if (j < m_rows.size() && m_rows[j].id == next[j].id) {
            ++j;
            continue;
        }
        const qsizetype first = j;
        qsizetype end = first;
        // After the removals, m_rows is an ordered subsequence of next, so a mismatch at j starts
        // a run of new rows that lasts until next reaches the old row now at j, or its end.
        // Example: old A,C and next A,B,C; at j=1 the run stops at 2, where C is, and B is
        // inserted at 1.
        while (end < next.size() && (first >= m_rows.size() || next[end].id != m_rows[first].id))
            ++end;
        beginInsertRows({}, int(first), int(end - 1));
        m_rows = m_rows.mid(0, first) + next.mid(first, end - first) + m_rows.mid(first);
        endInsertRows();
        edited = true;
        j = end;
    }

    // Rows that stayed but changed, each run of neighbours as one change.
    for (qsizetype i = 0; i < next.size();) {
        // Both lists now hold the same ids in the same order, so rows compare position by
        // position, and a changed row takes next's value.
        if (m_rows[i] == next[i]) {
            ++i;
            continue;
        }
        const qsizetype first = i;
        while (i < next.size() && !(m_rows[i] == next[i])) {
            m_rows[i] = next[i];
            ++i;
        }
        emit dataChanged(index(int(first)), index(int(i - 1)));
        edited = true;
    }

    // The signal fires only when some notification was sent, so an unchanged transcript leaves the
    // view's scroll alone.
    if (edited)
        emit rowsEdited();
}

int TranscriptModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no child rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // DisplayRole is served as the text role.
    return roleValue(m_rows[index.row()], role == Qt::DisplayRole ? TextRole : role);
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    return {
        {RowIdRole, "rowId"},
        {RoleRole, "role"},
        {TextRole, "text"},
        {IsFinalRole, "isFinal"},
        {KindRole, "kind"},
        {TypedLabelRole, "typedLabel"},
        {TypedContentRole, "typedContent"},
        {TypedFormatRole, "typedFormat"},
        {ExpandedRole, "expanded"},
        {NotTypedRole, "notTyped"},
    };
}

QVariant TranscriptModel::roleValue(const TranscriptEntry& row, int role)
{
    using Role = TranscriptEntry::Role;
    using Kind = TranscriptEntry::Kind;
    switch (role) {
    case RowIdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case RoleRole:
        return row.role == Role::user ? QStringLiteral("user") : QStringLiteral("assistant");
    case TextRole:
        return row.text;
    case IsFinalRole:
        return row.isFinal;
    case KindRole:
        return row.kind == Kind::typed ? QStringLiteral("typed") : QStringLiteral("message");
    case TypedLabelRole:
        return row.typedLabel.value_or(QString());
    case TypedContentRole:
        return row.typedContent;
    case TypedFormatRole:
        return rawValue(row.typedFormat);
    case ExpandedRole:
        return row.expanded;
    case NotTypedRole:
        return row.notTyped;
    default:
        return {};
    }
}

} // namespace quillmark

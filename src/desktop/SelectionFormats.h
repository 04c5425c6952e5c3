#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillmark {

/// Whether a format a selection's owner offers is X selection bookkeeping rather than data: the
/// list of targets, the timestamp, the requests for several targets at once or for saving, the
/// incremental transfer's type, and the targets whose request changes the owner's content
/// (DELETE, INSERT_SELECTION, INSERT_PROPERTY).
bool isSelectionBookkeeping(const QString& format);

/// One data format a snapshot of a selection saves: the name it is saved (and later offered)
/// under, and the target its owner is asked for.
struct SelectionFormat {
    QString format;
    QString target;
    bool operator==(const SelectionFormat&) const = default;
};

/// The formats to save from the targets a selection's owner offers, in the owner's order, named
/// as Qt names them so that Qt can offer them again: the text targets (UTF8_STRING, STRING, TEXT,
/// text/plain) are one "text/plain", asked for in the best encoding offered, at the place of the
/// first of them; bookkeeping, server resources (PIXMAP, BITMAP) and nameless targets are left
/// out; every other target keeps its name.
QList<SelectionFormat> snapshotFormats(const QStringList& targets);

/// The bytes saved for `format` from an owner's answer of type `type`: text in the Latin-1 of
/// STRING becomes UTF-8, as Qt's text is; anything else is kept as it came.
QByteArray savedBytes(const QString& format, const QString& type, const QByteArray& bytes);

} // namespace quillmark

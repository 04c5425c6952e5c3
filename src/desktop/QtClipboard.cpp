#include "desktop/QtClipboard.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>

namespace quillmark {

namespace {

QClipboard::Mode mode(Selection selection)
{
    return selection == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

} // namespace

bool isSelectionBookkeeping(const QString& format)
{
    static const QStringList bookkeeping{
        QStringLiteral("TARGETS"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("MULTIPLE"),
        QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("INCR"),
        QStringLiteral("DELETE"),
        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"),
        QStringLiteral("LENGTH"),
        QStringLiteral("LIST_LENGTH"),
    };
    return bookkeeping.contains(format);
}

std::optional<ClipboardContent> QtClipboard::snapshot(Selection selection)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode(selection));
    if (!data)
        return std::nullopt;
    // Each format is a request to the owner, who may be slow or never answer.
    const QDeadlineTimer deadline(snapshotBudget);
    ClipboardContent content;
    for (const QString& format : data->formats()) {
        if (deadline.hasExpired())
            break;
        if (isSelectionBookkeeping(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isNull())
            content.append({format, bytes});
    }
    return content;
}

void QtClipboard::setText(Selection selection, const QString& text)
{
    m_ownText[size_t(selection)] = text;
    QGuiApplication::clipboard()->setText(text, mode(selection));
}

bool QtClipboard::holdsOwnText(Selection selection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool owns =
        selection == Selection::primary ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    return owns && clipboard->text(mode(selection)) == m_ownText[size_t(selection)];
}

void QtClipboard::restore(Selection selection, const std::optional<ClipboardContent>& content)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!content || content->isEmpty()) {
        clipboard->clear(mode(selection));
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : *content)
        data->setData(format, bytes);
    clipboard->setMimeData(data, mode(selection));
}

} // namespace quillmark

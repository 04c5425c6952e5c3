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

std::optional<ClipboardContent> QtClipboard::readSelection(Selection selection,
                                                           const QDeadlineTimer& deadline)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool ours =
        selection == Selection::primary ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (!ours) {
        return m_reader.read(selection == Selection::primary ? "PRIMARY" : "CLIPBOARD", deadline);
    }
    // Asking this process's own clipboard through the X server would wait for the very event
    // loop that is waiting: Qt's data is read directly.
    const QMimeData* data = clipboard->mimeData(mode(selection));
    ClipboardContent content;
    if (!data)
        return content;
    for (const QString& format : data->formats()) {
        if (!isSelectionBookkeeping(format))
            content.append({format, data->data(format)});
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

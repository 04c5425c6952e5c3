#include "desktop/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillmark {

std::optional<ClipboardContent> QtClipboard::snapshot()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return std::nullopt;
    ClipboardContent content;
    for (const QString& format : data->formats()) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isNull())
            content.append({format, bytes});
    }
    return content;
}

void QtClipboard::setText(const QString& text)
{
    m_ownText = text;
    QGuiApplication::clipboard()->setText(text);
}

bool QtClipboard::holdsOwnText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->ownsClipboard() && clipboard->text() == m_ownText;
}

void QtClipboard::restore(const std::optional<ClipboardContent>& content)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!content || content->isEmpty()) {
        clipboard->clear();
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : *content)
        data->setData(format, bytes);
    clipboard->setMimeData(data);
}

} // namespace quillmark

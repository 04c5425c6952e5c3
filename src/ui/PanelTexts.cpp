/*
 * Builds the panel's fixed texts and paddings from small inputs: a typed note's label, the account
 * e-mail, the text of the listening key binding, and whether the window's controls overlap the
 * header.
 */
#include "ui/PanelTexts.h"

#include "wire/WebsiteAddress.h"

#include <QUrl>

namespace quillmark::ui {

QString typedNoteLabel(const std::optional<QString>& label)
{
    if (!label || label->isEmpty())
        return QStringLiteral("a draft");
    return *label;
}

QString footerEmail(const QString& email)
{
    return email.isEmpty() ? QStringLiteral("Signed in") : email;
}

QString talkTooltip(bool isListening, const QString& binding)
{
    return (isListening ? QStringLiteral("Stop (%1)") : QStringLiteral("Talk (%1)")).arg(binding);
}

QString composerPlaceholder(const QString& binding)
{
    return QStringLiteral("Message, or hold %1 to talk").arg(binding);
}

QString emptyStateHint(const QString& binding)
{
    return QStringLiteral("Press the mic below or use %1 from anywhere.").arg(binding);
}

QStringList keycaps(const QString& binding)
{
    QStringList keys;
    QString key;
    // Trace of "Ctrl++": C, t, r and l build "Ctrl", the first "+" ends it, and the second "+"
    // meets an empty key so it becomes the key. The end of the loop then adds "+". An empty
    // binding gives an empty list, and a trailing single "+" after a key is lost.
    for (const QChar c : binding) {
        // A "+" that starts a key is the key itself ("Ctrl++"); any other "+" ends a key.
        if (c == QLatin1Char('+') && !key.isEmpty()) {
            keys.append(key);
            key.clear();
        } else {
            key.append(c);
        }
    }
    if (!key.isEmpty())
        keys.append(key);
    return keys;
}

QString memoryTooltip()
{
    // Only the host of the website's root address is shown, so its scheme and any path are left
    // out.
    return QStringLiteral("Learn & manage what Quillmark remembers — opens ") +
           QUrl(website::root()).host();
}

double headerLeadingPadding(bool showsWindowControls)
{
    return showsWindowControls ? 78 : 16;
}

double headerTopPadding(bool showsWindowControls)
{
    return showsWindowControls ? 5 : 12;
}

} // namespace quillmark::ui

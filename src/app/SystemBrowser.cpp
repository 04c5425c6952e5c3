/*
 * Opens an address through the user's $BROWSER commands, falling back to QDesktopServices. open
 * tries the stored value only when it is non-empty and falls back when none of its commands
 * starts. commandsFor parses the value into commands; openWithBrowserVariable starts them in order
 * through a replaceable starter until one succeeds.
 */
#include "app/SystemBrowser.h"

#include <QDesktopServices>
#include <QProcess>

namespace quillmark {

SystemBrowser::SystemBrowser(QString browsers) : m_browsers(std::move(browsers)) {}

bool SystemBrowser::open(const QUrl& url)
{
    if (!m_browsers.isEmpty() && openWithBrowserVariable(m_browsers, url))
        return true;
    return QDesktopServices::openUrl(url);
}

QList<BrowserCommand> SystemBrowser::commandsFor(const QString& browsers, const QUrl& url)
{
    // The encoded form escapes anything outside ASCII, so Latin-1 conversion loses nothing.
    const QString address = QString::fromLatin1(url.toEncoded());
    QList<BrowserCommand> commands;
    for (const QString& entry : browsers.split(u':', Qt::SkipEmptyParts)) {
        QStringList words = QProcess::splitCommand(entry);
        if (words.isEmpty())
            continue;
        bool placed = false;
        for (QString& word : words) {
            QString expanded;
            // A "%" followed by anything other than "s" or "%", or at the end of a word, is kept
            // as is. For example, the word "%%s" becomes "%s" without counting as placed, so the
            // address is still appended after the last word.
            for (qsizetype i = 0; i < word.size(); ++i) {
                const QChar next = i + 1 < word.size() ? word[i + 1] : QChar();
                if (word[i] == u'%' && next == u's') {
                    expanded += address;
                    placed = true;
                    ++i;
                } else if (word[i] == u'%' && next == u'%') {
                    expanded += u'%';
                    ++i;
                } else {
                    expanded += word[i];
                }
            }
            word = expanded;
        }
        if (!placed)
            words.append(address);
        const QString program = words.takeFirst();
        commands.append(BrowserCommand{program, words});
    }
    return commands;
}

bool SystemBrowser::openWithBrowserVariable(const QString& browsers, const QUrl& url,
                                            const Starter& start)
{
    for (const BrowserCommand& command : commandsFor(browsers, url)) {
        if (start(command.program, command.arguments))
            return true;
    }
    return false;
}

bool SystemBrowser::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace quillmark

/*
 * Keeps an XDG autostart entry in step with an on/off switch. The static helpers build the entry's
 * text and decide from any entry's text whether it asks to be started. The instance reads, writes
 * or removes the file at entryPath(). Every change of the switch goes through setEnabled, which
 * writes or removes the file, turns a failure into one sentence, and then reads the file back, so
 * m_enabled always reflects what is on disk. refresh() reads again and signals only when the
 * result differs.
 */
#include "core/LoginStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace quillmark {

QString LoginStart::userAutostartFolder()
{
    // A relative value such as "cfg" is ignored like an unset one, giving the home folder's
    // .config/autostart.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString LoginStart::execArgument(const QString& argument)
{
    // Reserved characters make an argument quoted; inside quotes ", `, $ and \ take a backslash.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted too, so it still counts as one argument: "" becomes a pair of
    // double quotes. A path like /opt/Quill mark/q is quoted because of its space.
    const bool quote =
        argument.isEmpty() ||
        std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    QString quoted;
    for (const QChar c : argument) {
        // These four characters are escaped only inside quotes; an unquoted argument has none of
        // them, since each is in the reserved set.
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            quoted += u'\\';
        // A percent sign is doubled whether or not the argument is quoted: "50%" becomes "50%%".
        if (c == u'%')
            quoted += u'%'; // a literal percent sign, not a field code
        quoted += c;
    }
    if (quote)
        quoted = u'"' + quoted + u'"';
    // The key's value is itself a string value: its backslashes and line breaks are escaped again.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // These replacements run after the backslashes are doubled, so their own backslashes stay
    // single. Example: "a$b" is quoted as "a\$b" in double quotes, and the file then holds "a\\$b"
    // in double quotes.
    quoted.replace(u'\n', QStringLiteral("\\n"));
    quoted.replace(u'\t', QStringLiteral("\\t"));
    quoted.replace(u'\r', QStringLiteral("\\r"));
    return quoted;
}

QString LoginStart::entryText(const QString& executable)
{
    // Both arguments are filled in by one arg() call in a single pass. A "%2" that appears in the
    // quoted path is therefore not replaced again. The flag goes in unquoted because it has no
    // reserved characters.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillmark\n"
                          "Comment=Start Quillmark in the background at login\n"
                          "Exec=%1 %2\n"
                          "Icon=org.quillmark.Quillmark\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executable), backgroundFlag());
}

bool LoginStart::entryEnabled(const QString& text)
{
    // With no keys that switch it off, the text counts as enabled. Lines outside the [Desktop
    // Entry] group are ignored, and so are lines without "=" (such as comments). Values compare
    // exactly: "Hidden=True" leaves the entry enabled.
    bool inEntry = false;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Any group header ends the previous group; only the [Desktop Entry] group turns reading
        // on.
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"Hidden" && value == u"true")
            return false;
        if (key == u"X-GNOME-Autostart-enabled" && value == u"false")
            return false;
    }
    return true;
}

LoginStart::LoginStart(QString autostartFolder, QString executable, QObject* parent)
    : QObject(parent), m_folder(std::move(autostartFolder)), m_executable(std::move(executable))
{
    // The first read emits no signal; callers read enabled() after construction.
    m_enabled = readEnabled();
}

QString LoginStart::entryPath() const
{
    return m_folder + u'/' + entryFileName();
}

bool LoginStart::readEnabled() const
{
    QFile file(entryPath());
    // A missing or unreadable entry counts as disabled.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return entryEnabled(QString::fromUtf8(file.readAll()));
}

void LoginStart::refresh()
{
    const bool enabled = readEnabled();
    // Nothing changed on disk, so no signal.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

void LoginStart::setEnabled(bool enabled)
{
    // write() and remove() return an empty string on success, otherwise the reason.
    const QString problem = enabled ? write() : remove();
    m_errorText =
        problem.isEmpty()
            ? QString()
            : (enabled ? QStringLiteral("Quillmark could not be set to start at login: %1.")
                       : QStringLiteral("Quillmark could not be kept from starting at login: %1."))
                  .arg(problem);
    // The file is read back even after a failure, so the switch shows the file's real state.
    // changed is emitted every time, so errorText updates even when the state stays the same.
    m_enabled = readEnabled();
    emit changed();
}

QString LoginStart::write()
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("the folder %1 could not be made").arg(m_folder);
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry intact.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(entryText(m_executable).toUtf8());
    if (!file.commit())
        return file.errorString();
    return {};
}

QString LoginStart::remove()
{
    QFile file(entryPath());
    // A file that is already absent counts as success.
    if (!file.exists() || file.remove())
        return {};
    return file.errorString();
}

} // namespace quillmark

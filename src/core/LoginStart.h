#pragma once

#include <QObject>
#include <QString>

namespace quillmark {

/// "Start at login": an XDG autostart entry that starts the program without its panel. The entry
/// file is the truth: the switch is read from it (a user may delete it, or a session manager mark
/// it disabled), and turning the switch writes or removes it. What goes wrong is kept as one plain
/// sentence. Main thread.
class LoginStart final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static QString entryFileName() { return QStringLiteral("org.quillmark.Quillmark.desktop"); }
    /// The flag that starts the program without showing its panel.
    static QString backgroundFlag() { return QStringLiteral("--background"); }

    /// `$XDG_CONFIG_HOME/autostart`, with `~/.config` where that is unset or not absolute.
    static QString userAutostartFolder();
    /// The entry's text for `executable`, the path quoted as desktop entries require.
    static QString entryText(const QString& executable);
    /// `argument` as one argument of a desktop entry's Exec key.
    static QString execArgument(const QString& argument);
    /// Whether an entry's text asks to be started (not `Hidden`, not disabled for the session).
    static bool entryEnabled(const QString& text);

    /// Reads the entry at once. `executable` is what the entry starts.
    LoginStart(QString autostartFolder, QString executable, QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    /// Writes (true) or removes (false) the entry; on failure the switch shows the file's state
    /// and `errorText` says why.
    void setEnabled(bool enabled);
    QString errorText() const { return m_errorText; }
    QString entryPath() const;

    /// Reads the entry again (the settings call it each time they are shown).
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    bool readEnabled() const;
    QString write();
    QString remove();

    QString m_folder;
    QString m_executable;
    bool m_enabled = false;
    QString m_errorText;
};

} // namespace quillmark

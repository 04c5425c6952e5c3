#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillmark {

class DesktopShortcutBinding;

/// "Use a desktop shortcut": binds the toggle command in the desktop's own keyboard settings,
/// where the desktop offers it (the row is hidden elsewhere). Main thread.
class DesktopShortcut final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString boundAccelerator READ boundAccelerator NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static QString defaultShortcut() { return QStringLiteral("Alt+Space"); }

    /// A shortcut in Qt's portable text ("Alt+Space", "Ctrl+Shift+K") in the GTK accelerator
    /// form desktops store ("<Alt>space", "<Control><Shift>k"); none for text it cannot read.
    static std::optional<QString> gtkAccelerator(const QString& portableText);
    /// The command that toggles listening: the program by name where that name finds it on the
    /// search path, else by its path, quoted for a shell-like command line.
    static QString toggleCommand(const QString& executable, const QString& foundOnPath);

    /// `binding` may be null (a desktop that offers nothing).
    DesktopShortcut(std::shared_ptr<DesktopShortcutBinding> binding, QString command,
                    QObject* parent = nullptr);

    bool available() const { return m_available; }
    QString boundAccelerator() const { return m_boundAccelerator; }
    QString errorText() const { return m_errorText; }

    /// Binds the toggle command at `shortcut` (Qt's portable text; empty: Alt+Space).
    Q_INVOKABLE void bind(const QString& shortcut = {});

signals:
    void changed();

private:
    std::shared_ptr<DesktopShortcutBinding> m_binding;
    QString m_command;
    bool m_available = false;
    QString m_boundAccelerator;
    QString m_errorText;
};

} // namespace quillmark

/*
 * Turns a shortcut typed in Qt's portable text into the GTK accelerator form and the shell command
 * that toggles listening, then asks the desktop binding to run that command at that accelerator.
 * `bind` records the outcome in two properties: the error text, cleared on success, and the
 * accelerator the desktop now reports for our binding. It emits `changed` after every attempt.
 */
#include "core/DesktopShortcut.h"

#include "core/DesktopShortcutBinding.h"

#include <QStringList>

namespace quillmark {

std::optional<QString> DesktopShortcut::gtkAccelerator(const QString& portableText)
{
    const QStringList parts = portableText.split(u'+');
    // An empty key rejects the text: "Alt+" splits into "Alt" and "", and an empty string splits
    // into a single empty part.
    if (parts.isEmpty() || parts.last().trimmed().isEmpty())
        return std::nullopt;
    QString accelerator;
    // Every part but the last must be a known modifier, in any case; one unknown name rejects the
    // whole text. For example, "Ctrl+Shift+K" builds "<Control><Shift>" here, and the key "K" is
    // added below.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString modifier = parts[i].trimmed().toLower();
        if (modifier == u"ctrl")
            accelerator += QStringLiteral("<Control>");
        else if (modifier == u"alt")
            accelerator += QStringLiteral("<Alt>");
        else if (modifier == u"shift")
            accelerator += QStringLiteral("<Shift>");
        else if (modifier == u"meta")
            accelerator += QStringLiteral("<Super>");
        else
            return std::nullopt;
    }
    const QString key = parts.last().trimmed();
    // Names are matched case-insensitively, so "esc" and "ESC" both give "Escape"; "Enter" maps to
    // the keypad keysym and "Return" to the main one.
    static const QList<std::pair<QString, QString>> named = {
        {QStringLiteral("Space"), QStringLiteral("space")},
        {QStringLiteral("Return"), QStringLiteral("Return")},
        {QStringLiteral("Enter"), QStringLiteral("KP_Enter")},
        {QStringLiteral("Tab"), QStringLiteral("Tab")},
        {QStringLiteral("Esc"), QStringLiteral("Escape")},
        {QStringLiteral("Backspace"), QStringLiteral("BackSpace")},
        {QStringLiteral("Ins"), QStringLiteral("Insert")},
        {QStringLiteral("Del"), QStringLiteral("Delete")},
        {QStringLiteral("Home"), QStringLiteral("Home")},
        {QStringLiteral("End"), QStringLiteral("End")},
        {QStringLiteral("PgUp"), QStringLiteral("Page_Up")},
        {QStringLiteral("PgDown"), QStringLiteral("Page_Down")},
        {QStringLiteral("Left"), QStringLiteral("Left")},
        {QStringLiteral("Right"), QStringLiteral("Right")},
        {QStringLiteral("Up"), QStringLiteral("Up")},
        {QStringLiteral("Down"), QStringLiteral("Down")},
        {QStringLiteral("Pause"), QStringLiteral("Pause")},
        {QStringLiteral("Print"), QStringLiteral("Print")},
    };
    for (const auto& [qtName, keysym] : named)
        if (key.compare(qtName, Qt::CaseInsensitive) == 0)
            return accelerator + keysym;
    // Only a single ASCII letter or digit passes here, lowercased: "K" gives "k". A lone "F" ends
    // here as "f" before the function-key test.
    if (key.size() == 1 && key[0].isLetterOrNumber() && key[0].unicode() < 0x80)
        return accelerator + key.toLower();
    bool isNumber = false;
    // The part after the first character must be a number from 1 to 35: "f5" gives "F5", while
    // "F0", "F36" and "Fx" give none.
    const int function = key.mid(1).toInt(&isNumber);
    if ((key.startsWith(u'F') || key.startsWith(u'f')) && isNumber && function >= 1 &&
        function <= 35)
        return accelerator + QStringLiteral("F%1").arg(function);
    return std::nullopt;
}

QString DesktopShortcut::toggleCommand(const QString& executable, const QString& foundOnPath)
{
    static const QString flag = QStringLiteral(" --toggle");
    // The bare name is used only when the path search found this very executable; an empty search
    // result always falls through to the quoted path.
    if (!foundOnPath.isEmpty() && foundOnPath == executable)
        return QStringLiteral("quillmark") + flag;
    // Single quotes keep every character as it is; a quote itself ends them, is escaped, and
    // opens them again.
    QString quoted = executable;
    // For example, /opt/it's/quillmark becomes '/opt/it'\''s/quillmark' --toggle.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'' + flag;
}

DesktopShortcut::DesktopShortcut(std::shared_ptr<DesktopShortcutBinding> binding, QString command,
                                 QObject* parent)
    : QObject(parent), m_binding(std::move(binding)), m_command(std::move(command))
{
    // A null binding counts as unavailable, and the bound accelerator then stays empty.
    m_available = m_binding && m_binding->available();
    if (m_available)
        m_boundAccelerator = m_binding->boundAccelerator();
}

void DesktopShortcut::bind(const QString& shortcut)
{
    const QString wanted = shortcut.isEmpty() ? defaultShortcut() : shortcut;
    const std::optional<QString> accelerator = gtkAccelerator(wanted);
    // The first failing check sets the message: no binding on this desktop, then text that has no
    // GTK form, then the desktop refusing the binding.
    if (!m_available) {
        m_errorText = QStringLiteral("This desktop has no keyboard settings Quillmark can add to.");
    } else if (!accelerator) {
        m_errorText =
            QStringLiteral("%1 cannot be set in the desktop's keyboard settings.").arg(wanted);
    } else if (const std::optional<Failure> failure = m_binding->bind(*accelerator, m_command)) {
        m_errorText =
            QStringLiteral("The desktop shortcut could not be added: %1").arg(failure->description);
    } else {
        m_errorText.clear();
    }
    // The accelerator is read back after a failed attempt too, so the property shows what the
    // desktop actually holds.
    if (m_available)
        m_boundAccelerator = m_binding->boundAccelerator();
    emit changed();
}

} // namespace quillmark

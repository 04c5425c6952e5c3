#pragma once

#include "desktop/InputPorts.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <X11/keysym.h>
#include <algorithm>

namespace quillmark::testing {

/// A keyboard that types into a text field of its own, as the real one makes text arrive in the
/// focused window: each character as it is (a CR LF pair is one line break), Return a line
/// break, BackSpace deletes the character before, a letter or digit key types it (in capitals
/// with Shift), and a key held with Control or Alt types nothing. Logs its calls ("char X", "key
/// KEYSYM MODIFIERS", in hexadecimal and as the modifier bits) for tests of its callers.
class FakeKeyboard final : public KeyboardPort {
public:
    bool isAvailable() override { return available; }
    void pressKey(quint32 keysym, KeyModifier modifiers) override
    {
        if (log)
            log->append(QStringLiteral("key %1 %2").arg(keysym, 0, 16).arg(unsigned(modifiers)));
        if (has(modifiers, KeyModifier::control) || has(modifiers, KeyModifier::alt))
            return; // a shortcut: the application's business, not the field's
        if (keysym == XK_Return) {
            field.append(u'\n');
        } else if (keysym == XK_BackSpace) {
            deleteBack();
        } else if ((keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_0 && keysym <= XK_9) ||
                   keysym == XK_space) {
            const QChar key{char16_t(keysym)};
            field.append(has(modifiers, KeyModifier::shift) ? key.toUpper() : key);
        }
    }
    void typeCharacter(const QString& cluster) override
    {
        if (log)
            log->append(QStringLiteral("char ") + cluster);
        QString text = cluster;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        field.append(text);
    }
    void prepareCharacters(const QStringList& clusters) override { prepared += clusters; }

    bool available = true;
    QStringList* log = nullptr;
    QString field;        ///< what arrived
    QStringList prepared; ///< every character it was told of in advance

private:
    void deleteBack()
    {
        if (field.isEmpty())
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, field);
        finder.toEnd();
        field.truncate(std::max<qsizetype>(finder.toPreviousBoundary(), 0));
    }
};

} // namespace quillmark::testing

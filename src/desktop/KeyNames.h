#pragma once

#include "desktop/InputPorts.h"

#include <QStringList>

#include <optional>

namespace quillmark::keys {

/// The X keysym for a key name the gateway may send: the named keys (arrows, home, end, page
/// up and down, delete as forward delete, backspace, return/enter, tab, escape/esc, space) and
/// the single letters a to z and digits 0 to 9, in any letter case (an upper-case letter
/// presses the same key, without shift). Nothing for any other name.
std::optional<quint32> keysym(const QString& name);

/// The modifiers named: shift; control/ctrl; option/alt (Alt); command/cmd (Control, the Linux
/// equivalent of those shortcuts). Other names are ignored.
KeyModifier modifiers(const QStringList& names);

/// The keys that paste in a window of a class.
enum class PasteKeys {
    controlV,      ///< most applications: the clipboard
    controlShiftV, ///< terminal emulators: the clipboard
    shiftInsert, ///< terminals without a clipboard paste key (xterm, urxvt): the primary selection
};
PasteKeys pasteKeys(const QString& windowClass);

} // namespace quillmark::keys

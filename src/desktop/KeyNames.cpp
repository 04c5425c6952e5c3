/*
 * Maps key names and window classes to X keysyms, modifier sets and paste shortcuts, using
 * letter-case-insensitive lookups in fixed tables. `keysym` checks the named-key table first, then
 * single letters and digits. `modifiers` folds a list of names into a KeyModifier set, and
 * `pasteKeys` picks the paste keys from a window class. No state is kept between calls.
 */
#include "desktop/KeyNames.h"

#include <X11/keysym.h>
#include <array>
#include <utility>

namespace quillmark::keys {

namespace {

struct NamedKey {
    const char16_t* name;
    quint32 keysym;
};

// Several names share a keysym (return and enter, escape and esc). The entries are lower case
// because every input is lowered before it is compared.
constexpr std::array namedKeys{
    NamedKey{u"left", XK_Left},      NamedKey{u"right", XK_Right},
    NamedKey{u"down", XK_Down},      NamedKey{u"up", XK_Up},
    NamedKey{u"home", XK_Home},      NamedKey{u"end", XK_End},
    NamedKey{u"pageup", XK_Page_Up}, NamedKey{u"pagedown", XK_Page_Down},
    NamedKey{u"delete", XK_Delete},  NamedKey{u"backspace", XK_BackSpace},
    NamedKey{u"return", XK_Return},  NamedKey{u"enter", XK_Return},
    NamedKey{u"tab", XK_Tab},        NamedKey{u"escape", XK_Escape},
    NamedKey{u"esc", XK_Escape},     NamedKey{u"space", XK_space},
};

// Window classes of terminal emulators that paste the clipboard with Ctrl+Shift+V (compared
// without letter case).
constexpr std::array terminalClasses{
    u"alacritty",
    u"kitty",
    u"gnome-terminal",
    u"gnome-terminal-server",
    u"konsole",
    u"xfce4-terminal",
    u"terminator",
    u"tilix",
    u"mate-terminal",
    u"lxterminal",
    u"qterminal",
    u"terminology",
    u"st-256color",
    u"st",
    u"foot",
    u"wezterm",
    u"org.wezfurlong.wezterm",
    u"eterm",
    u"sakura",
    u"guake",
    u"tilda",
    u"yakuake",
    u"cool-retro-term",
    u"kgx",
};

// Terminals that have no key for the clipboard: Shift+Insert pastes the primary selection.
constexpr std::array primaryOnlyTerminalClasses{
    u"xterm",
    u"uxterm",
    u"urxvt",
    u"rxvt",
};

// Lowers the class once and compares it whole with each entry, so "XTerm" matches "xterm" but a
// prefix such as "xterm-256color" matches nothing.
template <typename Classes> bool contains(const Classes& classes, const QString& windowClass)
{
    const QString lower = windowClass.toLower();
    for (const char16_t* name : classes) {
        if (lower == QStringView(name))
            return true;
    }
    return false;
}

} // namespace

std::optional<quint32> keysym(const QString& name)
{
    const QString lower = name.toLower();
    for (const NamedKey& key : namedKeys) {
        if (lower == QStringView(key.name))
            return key.keysym;
    }
    // Only one-character names reach here. A letter maps by its offset from XK_a, so "G" lowers to
    // g and gives XK_a + 6; a digit maps from XK_0 the same way.
    if (lower.size() == 1) {
        const char16_t c = lower.front().unicode();
        if (c >= u'a' && c <= u'z')
            return XK_a + quint32(c - u'a');
        if (c >= u'0' && c <= u'9')
            return XK_0 + quint32(c - u'0');
    }
    // Any other name, including non-ASCII letters and unknown longer names, gives nothing.
    return std::nullopt;
}

KeyModifier modifiers(const QStringList& names)
{
    KeyModifier result = KeyModifier::none;
    // Unknown names are skipped and repeats are harmless, since the flags are ORed together;
    // command and cmd count as control, and option counts as alt.
    for (const QString& name : names) {
        const QString lower = name.toLower();
        if (lower == u"shift")
            result = result | KeyModifier::shift;
        else if (lower == u"control" || lower == u"ctrl" || lower == u"command" || lower == u"cmd")
            result = result | KeyModifier::control;
        else if (lower == u"option" || lower == u"alt")
            result = result | KeyModifier::alt;
    }
    return result;
}

PasteKeys pasteKeys(const QString& windowClass)
{
    // The primary-only terminals are checked before the clipboard terminals.
    if (contains(primaryOnlyTerminalClasses, windowClass))
        return PasteKeys::shiftInsert;
    if (contains(terminalClasses, windowClass))
        return PasteKeys::controlShiftV;
    // A class in neither list, or one that is not known, gets Ctrl+V.
    return PasteKeys::controlV;
}

} // namespace quillmark::keys

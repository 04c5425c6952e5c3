#pragma once

#include <QString>

#include <memory>
#include <vector>

typedef struct _XDisplay Display;

namespace quillmark {
class SpareKeycodes;
class XkbKeymap;
} // namespace quillmark

namespace quillmark::testing {

/// The X server's keyboard as a user (or another client) would set it: layouts, the locked
/// group, Caps Lock and keycode bindings, on a connection of its own. Puts the server back to a
/// plain "us" layout with nothing locked when it goes.
class XkbServerState {
public:
    struct State {
        int lockedGroup = 0;
        unsigned lockedModifiers = 0;
        bool operator==(const State&) const = default;
    };

    XkbServerState();
    ~XkbServerState();
    XkbServerState(const XkbServerState&) = delete;
    XkbServerState& operator=(const XkbServerState&) = delete;

    /// Loads a keymap with these layouts (e.g. "us,de"), as setxkbmap does.
    void setLayouts(const QString& layouts);
    void lockGroup(int group);
    void setCapsLock(bool on);
    State state();
    /// Counts the changes of the locked group and the locked modifiers from now on, by any
    /// client.
    void watchLocks();
    /// How many such changes the server has reported since `watchLocks` or the last call.
    int lockChanges();
    /// The whole keymap in xkbcomp's text form.
    QString keymapText();
    /// Keycodes without any symbol, lowest first.
    std::vector<unsigned> freeKeycodes();
    /// Binds `keysym` to `keycode` through the core protocol, as another client may.
    void bind(unsigned keycode, unsigned long keysym);
    /// The first key symbol of `keycode`'s core mapping (0 for none).
    unsigned long keysymAt(unsigned keycode);
    /// The keycode whose first symbol is `keysym`, 0 if none.
    unsigned keycodeOf(unsigned long keysym);
    /// Lends a spare keycode to `keysym` as another Quillmark keyboard does (recorded as lent
    /// on the root window), until `giveBack`; the keycode, 0 if none was free.
    unsigned lend(unsigned long keysym);
    void giveBack();
    /// Puts the plain "us" layout back with nothing locked.
    void reset();

private:
    Display* m_display;
    std::unique_ptr<XkbKeymap> m_keymap;
    std::unique_ptr<SpareKeycodes> m_lent;
};

} // namespace quillmark::testing

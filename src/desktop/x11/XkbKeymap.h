#pragma once

#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <vector>

typedef struct _XDisplay Display;
struct _XkbDesc;

namespace quillmark {

/// The small and the capital form of a key symbol (the same twice for a symbol without case):
/// the two levels of a key that types it, as a letter key of a layout has them.
struct CaseForms {
    unsigned long lower = 0;
    unsigned long upper = 0;
};
CaseForms caseForms(unsigned long keysym);

/// The server's keyboard map as XKB describes it: every group, with the levels its key types
/// give. Read at the first question after each change (`invalidate`), not per question. Says
/// where a character or a key symbol is (the keycode, the group that must be active and the
/// level) and how to press that key in the keyboard's state of the moment: which of Shift and
/// the level-three modifier (AltGr) to hold with the locked modifiers as they are, and, for the
/// rare key that no held modifier brings to its level, or whose letter a client would turn into
/// a capital itself, which locked modifiers to lift for that one key.
///
/// Clients apply Caps Lock on their own to a symbol whose key leaves Lock unused, each by its
/// own rule: xkbcommon (Qt) when the key's type has no Lock in its modifiers (or the chosen
/// level keeps it); GTK when no level of the type that Lock selects has a symbol other than the
/// first level's. A key is pressed only in a way in which neither does.
///
/// Keypad keys are never used for characters: a terminal in application keypad mode turns them
/// into escape sequences. Keys whose level depends on Num Lock are left out altogether, and a
/// keypad symbol is found only when asked for by itself. Keys that another client has lent to a
/// character for a while (`setLent`) are not part of the layout either.
class XkbKeymap {
public:
    struct Place {
        unsigned keycode = 0;
        int group = 0;          ///< the keyboard's group that must be active; -1: any
        int level = 0;          ///< the key's level that has the symbol
        unsigned modifiers = 0; ///< the real modifiers that give that level with none locked
    };
    /// The keyboard's state as the next key press will meet it.
    struct State {
        int group = 0;          ///< the effective group
        unsigned modifiers = 0; ///< the effective modifiers (held, latched and locked)
        unsigned locked = 0;    ///< the locked modifiers
    };
    /// How to press a key so that it gives the level asked for.
    struct Press {
        unsigned hold = 0;   ///< real modifiers to hold (Shift, the level-three modifier)
        unsigned unlock = 0; ///< locked modifiers to lift for this key alone
    };

    explicit XkbKeymap(Display* display);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    /// The map changed on the server.
    void invalidate() { m_stale = true; }
    /// The keycodes that clients have lent to characters for a while: they are no keys of the
    /// layout, and their bindings may go at any moment.
    void setLent(std::vector<unsigned> keycodes);
    /// Where the key symbol is, in the first of `groups` that has it, else in any group.
    std::optional<Place> findKeysym(unsigned long keysym, std::initializer_list<int> groups);
    /// Where the character is (by the Unicode value of each key symbol but the keypad's).
    std::optional<Place> findCharacter(char32_t codePoint, std::initializer_list<int> groups);
    /// How to press `keycode` so that it gives `level` of `group` (-1: the effective one) in
    /// `state`; nothing when no way is found.
    std::optional<Press> pressFor(unsigned keycode, int group, int level, const State& state);
    /// Keycodes without symbols or modifiers, lowest first.
    std::vector<unsigned> freeKeycodes();
    /// The keycode of a modifier key (Shift_L, Control_L, Alt_L, ISO_Level3_Shift); 0 if none.
    unsigned modifierKeycode(unsigned long keysym);
    /// How many groups the keyboard has.
    int groups();
    /// How often the map was read.
    int reads() const { return m_reads; }

private:
    void readIfStale();
    void index();
    template <typename Key>
    std::optional<Place> find(const std::vector<std::unordered_map<Key, Place>>& tables, Key key,
                              std::initializer_list<int> groups);

    Display* m_display;
    _XkbDesc* m_desc = nullptr;
    bool m_stale = true;
    bool m_unindexed = true;
    int m_reads = 0;
    int m_groups = 1;
    unsigned m_levelThree = 0;
    std::vector<unsigned> m_lent;
    std::vector<std::unordered_map<unsigned long, Place>> m_byKeysym; ///< per group
    std::vector<std::unordered_map<char32_t, Place>> m_byCharacter;   ///< per group
};

} // namespace quillmark

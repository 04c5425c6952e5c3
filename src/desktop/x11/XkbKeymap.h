#pragma once

#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <vector>

typedef struct _XDisplay Display;
struct _XkbDesc;

namespace quillmark {

/// The server's keyboard map as XKB describes it: every group, with the levels its key types
/// give. Read at the first question after each change (`invalidate`), not per question. Says
/// where a character or a key symbol is: the keycode, the group that must be active and the
/// modifiers to hold (Shift, and the level-three modifier of AltGr), for a keyboard with no
/// modifier locked but Num Lock: keys whose level depends on Num Lock (the keypad) are left
/// out, as they type nothing that another key does not.
class XkbKeymap {
public:
    struct Place {
        unsigned keycode = 0;
        int group = 0;
        unsigned modifiers = 0; ///< real modifier mask to hold
    };

    explicit XkbKeymap(Display* display);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    /// The map changed on the server.
    void invalidate() { m_stale = true; }
    /// Where the key symbol is, in the first of `groups` that has it, else in any group.
    std::optional<Place> findKeysym(unsigned long keysym, std::initializer_list<int> groups);
    /// Where the character is (by the Unicode value of each key symbol).
    std::optional<Place> findCharacter(char32_t codePoint, std::initializer_list<int> groups);
    /// Keycodes without symbols or modifiers, lowest first.
    std::vector<unsigned> freeKeycodes();
    /// The real modifiers of Num Lock.
    unsigned numLockMask();
    /// The keycode of a modifier key (Shift_L, Control_L, Alt_L, ISO_Level3_Shift); 0 if none.
    unsigned modifierKeycode(unsigned long keysym);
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
    int m_reads = 0;
    int m_groups = 1;
    unsigned m_levelThree = 0;
    unsigned m_numLock = 0;
    std::vector<std::unordered_map<unsigned long, Place>> m_byKeysym; ///< per group
    std::vector<std::unordered_map<char32_t, Place>> m_byCharacter;   ///< per group
};

} // namespace quillmark

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace quillmark {

class XkbKeymap;

/// Keycodes that have no symbols and no modifiers on the server's map, lent to characters the
/// layout does not have. A keycode is taken only while it is still free and given back only
/// while it still holds what was bound to it, both checked with the server grabbed, so that a
/// binding another client made is never overwritten; giving back leaves the key as it was, with
/// no symbols. The bindings of a batch are one change of the map (one reload in every client,
/// the window manager included), written through XKB: one level of one group, which no client
/// turns into a capital letter. Deciding when a binding may go (no window still
/// reading events made on it) is the caller's.
class SpareKeycodes {
public:
    /// At most this many keycodes are lent at a time.
    static constexpr size_t maximum = 32;

    SpareKeycodes(Display* display, XkbKeymap& keymap);

    /// The keycode bound to `keysym`, if one is.
    std::optional<unsigned> keycodeFor(unsigned long keysym) const;
    /// The key symbol bound to `keycode` (0 when none of ours is).
    unsigned long keysymAt(unsigned keycode) const;
    /// Marks the binding of `keycode` as just used (the least recently used go first).
    void used(unsigned keycode);
    /// Forgets the bindings that the server no longer holds (another client or a new layout
    /// replaced them). Call after the map changed.
    void check();
    /// Binds the key symbols not bound yet to free keycodes; with `mayRebind` also to bound
    /// keycodes, serving the first symbols that fit on all spares and keeping their bindings.
    /// Returns the symbols it found no keycode for, in their order.
    std::vector<unsigned long> bind(const std::vector<unsigned long>& keysyms, bool mayRebind);
    /// Whether any keycode is lent.
    bool anyBound() const { return !m_bound.empty(); }
    /// How many keycodes are lent.
    size_t count() const { return m_bound.size(); }
    /// Gives every lent keycode back.
    void releaseAll();

private:
    struct Binding {
        unsigned keycode = 0;
        unsigned long keysym = 0;
        std::uint64_t lastUse = 0;
    };
    std::vector<unsigned> freeCandidates();

    Display* m_display;
    XkbKeymap& m_keymap;
    std::vector<Binding> m_bound;
    std::uint64_t m_uses = 0;
};

} // namespace quillmark

#pragma once

#include "desktop/x11/LentKeycodes.h"
#include "desktop/x11/XkbKeymap.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace quillmark {

/// Keycodes that have no symbols and no modifiers on the server's map, lent to characters the
/// layout does not have. A keycode is taken only while it is still free and given back only
/// while it still holds what was bound to it, both checked with the server grabbed, so that a
/// binding another client made is never overwritten; giving back leaves the key as it was, with
/// no symbols. The bindings of a batch are one change of the map (one reload in every client,
/// the window manager included), written through XKB: one group of the two-level alphabetic
/// type, with the small form of the symbol on the first level and its capital on the second (the
/// symbol twice when it has no case), as a letter key has them: Caps Lock is used up in choosing
/// the level, so no client turns the symbol into a capital on its own. Deciding when a binding
/// may go (no window still reading events made on it) is the caller's.
///
/// What is lent is recorded on the root window (`LentKeycodes`) in the same grab, with the
/// windows that were sent events on the keys (`noteReader`): what a keyboard that ended left
/// bound is given back by the next one that starts or binds, unless one of those windows is still
/// there. Such keys are taken over by the next keyboard to start, as bound by it
/// (`takeAdoptedReaders` names their windows, which may read events on them), and never given
/// back or rebound by one that binds.
class SpareKeycodes {
public:
    /// At most this many keycodes are lent at a time.
    static constexpr size_t maximum = 32;

    /// Gives back what keyboards that are gone left bound, and takes over what they left for
    /// windows that are still there.
    SpareKeycodes(Display* display, XkbKeymap& keymap);
    ~SpareKeycodes();
    SpareKeycodes(const SpareKeycodes&) = delete;
    SpareKeycodes& operator=(const SpareKeycodes&) = delete;

    /// The keycode bound to `keysym` (or to its other case), if one is.
    std::optional<unsigned> keycodeFor(unsigned long keysym) const;
    /// The level of that keycode with `keysym`.
    int levelFor(unsigned long keysym) const;
    /// The key symbol that `keycode` was bound for (0 when none of ours is).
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
    /// The keycodes that any keyboard, this one included, has recorded as lent.
    std::vector<unsigned> recordedKeycodes();
    /// Records `window` as one that may read events on the lent keys (before they are sent to
    /// it): should this keyboard end before it has read them, the keys stay for it.
    void noteReader(unsigned long window);
    /// The windows of the keys taken over at the start, which may still read events on them;
    /// once.
    std::vector<unsigned long> takeAdoptedReaders() { return std::exchange(m_adopted, {}); }

private:
    class Snapshot;
    struct Binding {
        unsigned keycode = 0;
        unsigned long keysym = 0; ///< what it was bound for
        CaseForms forms;          ///< the symbols of its levels
        std::uint64_t lastUse = 0;
        bool serves(unsigned long symbol) const;
    };
    std::vector<unsigned> freeCandidates();
    /// Drops the entries of keyboards that are gone (and ours that we no longer hold) from
    /// `entries`, giving back in `now` the keys that still hold what was lent; adds those to
    /// `changed`. Entries whose readers are still there stay, and with `adopt` become ours. The
    /// readers of owners left without entries are dropped from the record.
    void reclaim(std::vector<LentKeycodes::Entry>& entries, Snapshot& now,
                 std::vector<unsigned>& changed, bool adopt);

    Display* m_display;
    XkbKeymap& m_keymap;
    LentKeycodes m_record;
    std::vector<Binding> m_bound;
    std::vector<unsigned long> m_readers; ///< noted in the record as readers of our keys
    std::vector<unsigned long> m_adopted; ///< readers of keys taken over, not handed out yet
    std::uint64_t m_uses = 0;
};

} // namespace quillmark

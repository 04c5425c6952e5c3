#include "desktop/x11/SpareKeycodes.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>

namespace quillmark {

// The server's key symbol maps, read in one request (with the server grabbed, nobody changes
// them until we write them back).
class SpareKeycodes::Snapshot {
public:
    explicit Snapshot(Display* display)
        : m_desc(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask,
                           XkbUseCoreKbd))
    {
    }
    ~Snapshot()
    {
        if (m_desc)
            XkbFreeKeyboard(m_desc, 0, True);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    bool valid(unsigned keycode) const
    {
        return m_desc && m_desc->map && keycode >= m_desc->min_key_code &&
               keycode <= m_desc->max_key_code;
    }
    // No symbols and no modifiers: nobody uses the key.
    bool isFree(unsigned keycode) const
    {
        return valid(keycode) && XkbKeyNumGroups(m_desc, keycode) == 0 &&
               m_desc->map->modmap[keycode] == 0;
    }
    // The symbols of a binding for `keysym`, on its two levels.
    CaseForms formsOf(unsigned long keysym) const
    {
        if (bindingType() == XkbOneLevelIndex)
            return {keysym, keysym};
        return caseForms(keysym);
    }
    // As a binding of ours for `keysym` leaves a key: one group with its symbols.
    bool holdsBinding(unsigned keycode, unsigned long keysym) const
    {
        if (!valid(keycode) || XkbKeyNumGroups(m_desc, keycode) != 1 ||
            XkbKeyKeyTypeIndex(m_desc, keycode, 0) != bindingType())
            return false;
        const CaseForms forms = formsOf(keysym);
        const int width = XkbKeyGroupWidth(m_desc, keycode, 0);
        return XkbKeySymEntry(m_desc, keycode, 0, 0) == forms.lower &&
               (width < 2 || XkbKeySymEntry(m_desc, keycode, 1, 0) == forms.upper);
    }
    // Binds `keysym` to the key (with its other case on the other level), or with 0 gives it no
    // symbols again (as it was when free).
    void set(unsigned keycode, unsigned long keysym)
    {
        if (keysym == NoSymbol) {
            XkbChangeTypesOfKey(m_desc, int(keycode), 0, XkbGroup1Mask, nullptr, nullptr);
            return;
        }
        const int type = bindingType();
        const int width = m_desc->map->types[type].num_levels;
        int types[XkbNumKbdGroups] = {type};
        XkbChangeTypesOfKey(m_desc, int(keycode), 1, XkbGroup1Mask, types, nullptr);
        if (KeySym* syms = XkbResizeKeySyms(m_desc, int(keycode), width)) {
            const CaseForms forms = formsOf(keysym);
            syms[0] = forms.lower;
            if (width > 1)
                syms[1] = forms.upper;
        }
    }
    // Sends the symbol maps of the keys from the lowest to the highest of `keycodes` in one
    // request: one change of the map. The keys between go as they were read.
    void write(Display* display, const std::vector<unsigned>& keycodes)
    {
        if (keycodes.empty())
            return;
        const auto [first, last] = std::minmax_element(keycodes.begin(), keycodes.end());
        XkbMapChangesRec changes{};
        changes.changed = XkbKeySymsMask;
        changes.first_key_sym = KeyCode(*first);
        changes.num_key_syms = static_cast<unsigned char>(*last - *first + 1);
        XkbChangeMap(display, m_desc, &changes);
    }

private:
    // The key type of a binding: the canonical two-level alphabetic type, whose levels Shift and
    // Caps Lock choose, with the small form of the symbol on the first and the capital on the
    // second, as on a letter key of a layout: Caps Lock is used up in choosing the level, so no
    // client turns the symbol into a capital on its own (GTK would, were both levels the same).
    // The one-level type where a map redefines it.
    int bindingType() const
    {
        const XkbClientMapRec& map = *m_desc->map;
        if (map.num_types > XkbAlphabeticIndex) {
            const XkbKeyTypeRec& alphabetic = map.types[XkbAlphabeticIndex];
            if (alphabetic.num_levels == 2 && (alphabetic.mods.mask & LockMask))
                return XkbAlphabeticIndex;
        }
        return XkbOneLevelIndex;
    }

    XkbDescPtr m_desc;
};

SpareKeycodes::SpareKeycodes(Display* display, XkbKeymap& keymap)
    : m_display(display), m_keymap(keymap), m_record(display)
{
    // What keyboards that ended without giving their keys back left bound: given back now, or
    // taken over while a window may still read events on the keys.
    const std::vector<LentKeycodes::Entry> record = m_record.read();
    const bool stale = std::any_of(record.begin(), record.end(), [&](const auto& entry) {
        return !m_record.isLive(entry.owner) || entry.owner == m_record.owner();
    });
    if (!stale)
        return;
    XGrabServer(m_display);
    Snapshot now(m_display);
    std::vector<LentKeycodes::Entry> entries = m_record.read();
    std::vector<unsigned> changed;
    reclaim(entries, now, changed, true);
    now.write(m_display, changed);
    m_record.write(entries);
    XUngrabServer(m_display);
    XSync(m_display, False);
}

SpareKeycodes::~SpareKeycodes() = default;

bool SpareKeycodes::Binding::serves(unsigned long symbol) const
{
    return symbol == forms.lower || symbol == forms.upper;
}

std::optional<unsigned> SpareKeycodes::keycodeFor(unsigned long keysym) const
{
    for (const Binding& binding : m_bound) {
        if (binding.serves(keysym))
            return binding.keycode;
    }
    return std::nullopt;
}

int SpareKeycodes::levelFor(unsigned long keysym) const
{
    for (const Binding& binding : m_bound) {
        if (binding.serves(keysym))
            return keysym == binding.forms.lower ? 0 : 1;
    }
    return 0;
}

unsigned long SpareKeycodes::keysymAt(unsigned keycode) const
{
    for (const Binding& binding : m_bound) {
        if (binding.keycode == keycode)
            return binding.keysym;
    }
    return 0;
}

void SpareKeycodes::used(unsigned keycode)
{
    for (Binding& binding : m_bound) {
        if (binding.keycode == keycode)
            binding.lastUse = ++m_uses;
    }
}

void SpareKeycodes::check()
{
    if (m_bound.empty())
        return;
    const Snapshot now(m_display);
    std::erase_if(m_bound, [&](const Binding& binding) {
        return !now.holdsBinding(binding.keycode, binding.keysym);
    });
}

std::vector<unsigned> SpareKeycodes::recordedKeycodes()
{
    std::vector<unsigned> keycodes;
    for (const LentKeycodes::Entry& entry : m_record.read())
        keycodes.push_back(entry.keycode);
    return keycodes;
}

void SpareKeycodes::noteReader(unsigned long window)
{
    if (!window || std::find(m_readers.begin(), m_readers.end(), window) != m_readers.end())
        return;
    m_readers.push_back(window);
    XGrabServer(m_display);
    std::vector<LentKeycodes::Reader> readers = m_record.readers();
    readers.push_back({m_record.owner(), window});
    m_record.writeReaders(readers);
    XUngrabServer(m_display);
}

void SpareKeycodes::reclaim(std::vector<LentKeycodes::Entry>& entries, Snapshot& now,
                            std::vector<unsigned>& changed, bool adopt)
{
    const unsigned long self = m_record.owner();
    std::vector<LentKeycodes::Reader> readers = m_record.readers();
    std::vector<std::pair<unsigned long, bool>> owners; // asked once each
    auto isLive = [&](unsigned long owner) {
        for (const auto& [known, live] : owners) {
            if (known == owner)
                return live;
        }
        owners.emplace_back(owner, m_record.isLive(owner));
        return owners.back().second;
    };
    // The readers that are gone read nothing more.
    std::vector<std::pair<unsigned long, bool>> windows; // asked once each
    std::erase_if(readers, [&](const LentKeycodes::Reader& reader) {
        for (const auto& [known, there] : windows) {
            if (known == reader.window)
                return !there;
        }
        windows.emplace_back(reader.window, m_record.exists(reader.window));
        return !windows.back().second;
    });
    auto isRead = [&](unsigned long owner) {
        return std::any_of(readers.begin(), readers.end(),
                           [&](const auto& reader) { return reader.owner == owner; });
    };
    std::vector<unsigned long> adoptedOwners;
    std::erase_if(entries, [&](LentKeycodes::Entry& entry) {
        if (entry.owner == self && !adopt) {
            // Ours while we hold it.
            if (keysymAt(entry.keycode) == entry.keysym)
                return false;
        } else if (entry.owner != self && isLive(entry.owner)) {
            return false;
        } else if (isRead(entry.owner)) {
            // Left by a keyboard that is gone (or an earlier connection with our owner id) for a
            // window that may still read events on it: it stays as it is.
            if (!adopt)
                return false;
            if (!now.holdsBinding(entry.keycode, entry.keysym))
                return true; // another client's now
            if (std::find(adoptedOwners.begin(), adoptedOwners.end(), entry.owner) ==
                adoptedOwners.end())
                adoptedOwners.push_back(entry.owner);
            entry.owner = self;
            m_bound.push_back(
                Binding{entry.keycode, entry.keysym, now.formsOf(entry.keysym), ++m_uses});
            return false;
        }
        // Given back only while it still holds what was lent: a binding another client made
        // since is theirs.
        if (now.holdsBinding(entry.keycode, entry.keysym) && !keysymAt(entry.keycode)) {
            now.set(entry.keycode, NoSymbol);
            changed.push_back(entry.keycode);
        }
        return true;
    });
    // The readers of keys taken over are ours now; those of owners left with no keys go.
    for (LentKeycodes::Reader& reader : readers) {
        if (std::find(adoptedOwners.begin(), adoptedOwners.end(), reader.owner) ==
            adoptedOwners.end())
            continue;
        reader.owner = self;
        if (std::find(m_readers.begin(), m_readers.end(), reader.window) == m_readers.end()) {
            m_readers.push_back(reader.window);
            m_adopted.push_back(reader.window);
        }
    }
    std::erase_if(readers, [&](const LentKeycodes::Reader& reader) {
        return std::none_of(entries.begin(), entries.end(),
                            [&](const auto& entry) { return entry.owner == reader.owner; });
    });
    std::sort(readers.begin(), readers.end(), [](const auto& a, const auto& b) {
        return std::pair(a.owner, a.window) < std::pair(b.owner, b.window);
    });
    readers.erase(std::unique(readers.begin(), readers.end()), readers.end());
    std::erase_if(m_readers, [&](unsigned long window) {
        return std::none_of(readers.begin(), readers.end(), [&](const auto& reader) {
            return reader.owner == self && reader.window == window;
        });
    });
    m_record.writeReaders(readers);
}

std::vector<unsigned> SpareKeycodes::freeCandidates()
{
    std::vector<unsigned> free = m_keymap.freeKeycodes();
    std::erase_if(free, [&](unsigned code) {
        return std::any_of(m_bound.begin(), m_bound.end(),
                           [&](const Binding& binding) { return binding.keycode == code; });
    });
    // From the top: the keycodes a keyboard is least likely to send.
    std::reverse(free.begin(), free.end());
    free.resize(std::min(free.size(), maximum - std::min(maximum, m_bound.size())));
    return free;
}

std::vector<unsigned long> SpareKeycodes::bind(const std::vector<unsigned long>& keysyms,
                                               bool mayRebind)
{
    std::vector<unsigned long> distinct;
    for (const unsigned long keysym : keysyms) {
        if (std::find(distinct.begin(), distinct.end(), keysym) == distinct.end())
            distinct.push_back(keysym);
    }
    // Rebinding serves the symbols that fit on all spares, first come first: the bindings of
    // those are kept, the others may go.
    const std::vector<unsigned> candidates = freeCandidates();
    std::vector<unsigned long> batch = distinct;
    if (mayRebind)
        batch.resize(std::min(batch.size(), candidates.size() + m_bound.size()));
    std::vector<unsigned long> wanted, unbound;
    for (const unsigned long keysym : distinct) {
        if (keycodeFor(keysym))
            continue;
        // The other case of a symbol wanted already comes with it.
        if (std::any_of(wanted.begin(), wanted.end(), [&](unsigned long other) {
                const CaseForms forms = caseForms(other);
                return keysym == forms.lower || keysym == forms.upper;
            }))
            continue;
        const bool fits = std::find(batch.begin(), batch.end(), keysym) != batch.end();
        (fits ? wanted : unbound).push_back(keysym);
    }
    if (wanted.empty())
        return unbound;
    std::vector<Binding*> rebindable;
    if (mayRebind) {
        for (Binding& binding : m_bound) {
            if (std::none_of(batch.begin(), batch.end(),
                             [&](unsigned long keysym) { return binding.serves(keysym); }))
                rebindable.push_back(&binding);
        }
        std::sort(rebindable.begin(), rebindable.end(),
                  [](const Binding* a, const Binding* b) { return a->lastUse < b->lastUse; });
    }
    // Nobody changes the map between our look at a key and our change of it.
    XGrabServer(m_display);
    Snapshot now(m_display);
    std::vector<LentKeycodes::Entry> record = m_record.read();
    std::vector<unsigned> changed;
    // Keys that keyboards which are gone left bound become free again.
    const size_t reclaimedFrom = changed.size();
    reclaim(record, now, changed, false);
    std::vector<unsigned> free = candidates;
    for (size_t i = reclaimedFrom; i < changed.size(); ++i) {
        if (free.size() + m_bound.size() < maximum)
            free.push_back(changed[i]);
    }
    std::vector<Binding> added;
    auto nextFree = free.begin();
    auto nextRebindable = rebindable.begin();
    for (const unsigned long keysym : wanted) {
        while (nextFree != free.end() && !now.isFree(*nextFree))
            ++nextFree; // another client took it meanwhile
        if (nextFree != free.end()) {
            now.set(*nextFree, keysym);
            added.push_back(Binding{*nextFree, keysym, now.formsOf(keysym), ++m_uses});
            changed.push_back(*nextFree);
            ++nextFree;
            continue;
        }
        while (nextRebindable != rebindable.end() &&
               !now.holdsBinding((*nextRebindable)->keycode, (*nextRebindable)->keysym)) {
            (*nextRebindable)->keycode = 0; // no longer ours
            ++nextRebindable;
        }
        if (nextRebindable != rebindable.end()) {
            Binding& binding = **nextRebindable;
            now.set(binding.keycode, keysym);
            binding.keysym = keysym;
            binding.forms = now.formsOf(keysym);
            binding.lastUse = ++m_uses;
            changed.push_back(binding.keycode);
            ++nextRebindable;
            continue;
        }
        unbound.push_back(keysym);
    }
    std::erase_if(m_bound, [](const Binding& binding) { return binding.keycode == 0; });
    m_bound.insert(m_bound.end(), added.begin(), added.end());
    // The record first: should the map change not follow (the process killed between the two),
    // an entry for a key that does not hold its symbol is only dropped later.
    std::erase_if(record, [&](const auto& entry) { return entry.owner == m_record.owner(); });
    for (const Binding& binding : m_bound)
        record.push_back({m_record.owner(), binding.keycode, binding.keysym});
    m_record.write(record);
    now.write(m_display, changed);
    XUngrabServer(m_display);
    XSync(m_display, False);
    return unbound;
}

void SpareKeycodes::releaseAll()
{
    if (m_bound.empty())
        return;
    XGrabServer(m_display);
    Snapshot now(m_display);
    std::vector<LentKeycodes::Entry> record = m_record.read();
    std::vector<unsigned> changed;
    for (const Binding& binding : m_bound) {
        // A key another client has bound since is theirs now.
        if (now.holdsBinding(binding.keycode, binding.keysym)) {
            now.set(binding.keycode, NoSymbol);
            changed.push_back(binding.keycode);
        }
    }
    m_bound.clear();
    m_readers.clear();
    reclaim(record, now, changed, false);
    // The map first: should the record not follow, its entries point at free keys, and are
    // only dropped later.
    now.write(m_display, changed);
    m_record.write(record);
    XUngrabServer(m_display);
    XSync(m_display, False);
}

} // namespace quillmark

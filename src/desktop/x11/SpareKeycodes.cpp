#include "desktop/x11/SpareKeycodes.h"

#include "desktop/x11/XkbKeymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <algorithm>

namespace quillmark {

namespace {

// The server's key symbol maps, read in one request (with the server grabbed, nobody changes
// them until we write them back).
class Snapshot {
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
    // As a binding of ours leaves a key: one group of one level with the symbol.
    bool holdsBinding(unsigned keycode, unsigned long keysym) const
    {
        return valid(keycode) && XkbKeyNumGroups(m_desc, keycode) == 1 &&
               XkbKeyKeyTypeIndex(m_desc, keycode, 0) == XkbOneLevelIndex &&
               XkbKeySymEntry(m_desc, keycode, 0, 0) == keysym;
    }
    // Binds `keysym` to the key, or with 0 gives it no symbols again (as it was when free).
    void set(unsigned keycode, unsigned long keysym)
    {
        if (keysym == NoSymbol) {
            XkbChangeTypesOfKey(m_desc, int(keycode), 0, XkbGroup1Mask, nullptr, nullptr);
            return;
        }
        int types[XkbNumKbdGroups] = {XkbOneLevelIndex};
        XkbChangeTypesOfKey(m_desc, int(keycode), 1, XkbGroup1Mask, types, nullptr);
        if (KeySym* syms = XkbResizeKeySyms(m_desc, int(keycode), 1))
            syms[0] = keysym;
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
    XkbDescPtr m_desc;
};

} // namespace

SpareKeycodes::SpareKeycodes(Display* display, XkbKeymap& keymap)
    : m_display(display), m_keymap(keymap)
{
}

std::optional<unsigned> SpareKeycodes::keycodeFor(unsigned long keysym) const
{
    for (const Binding& binding : m_bound) {
        if (binding.keysym == keysym)
            return binding.keycode;
    }
    return std::nullopt;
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
    const std::vector<unsigned> free = freeCandidates();
    // Rebinding serves the symbols that fit on all spares, first come first: the bindings of
    // those are kept, the others may go.
    std::vector<unsigned long> batch = distinct;
    if (mayRebind)
        batch.resize(std::min(batch.size(), free.size() + m_bound.size()));
    std::vector<unsigned long> wanted, unbound;
    for (const unsigned long keysym : distinct) {
        if (keycodeFor(keysym))
            continue;
        const bool fits = std::find(batch.begin(), batch.end(), keysym) != batch.end();
        (fits ? wanted : unbound).push_back(keysym);
    }
    if (wanted.empty())
        return unbound;
    std::vector<Binding*> rebindable;
    if (mayRebind) {
        for (Binding& binding : m_bound) {
            if (std::find(batch.begin(), batch.end(), binding.keysym) == batch.end())
                rebindable.push_back(&binding);
        }
        std::sort(rebindable.begin(), rebindable.end(),
                  [](const Binding* a, const Binding* b) { return a->lastUse < b->lastUse; });
    }
    // Nobody changes the map between our look at a key and our change of it.
    XGrabServer(m_display);
    Snapshot now(m_display);
    std::vector<unsigned> changed;
    std::vector<Binding> added;
    auto nextFree = free.begin();
    auto nextRebindable = rebindable.begin();
    for (const unsigned long keysym : wanted) {
        while (nextFree != free.end() && !now.isFree(*nextFree))
            ++nextFree; // another client took it meanwhile
        if (nextFree != free.end()) {
            now.set(*nextFree, keysym);
            added.push_back(Binding{*nextFree, keysym, ++m_uses});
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
            binding.lastUse = ++m_uses;
            changed.push_back(binding.keycode);
            ++nextRebindable;
            continue;
        }
        unbound.push_back(keysym);
    }
    now.write(m_display, changed);
    XUngrabServer(m_display);
    XSync(m_display, False);
    std::erase_if(m_bound, [](const Binding& binding) { return binding.keycode == 0; });
    m_bound.insert(m_bound.end(), added.begin(), added.end());
    return unbound;
}

void SpareKeycodes::releaseAll()
{
    if (m_bound.empty())
        return;
    XGrabServer(m_display);
    Snapshot now(m_display);
    std::vector<unsigned> changed;
    for (const Binding& binding : m_bound) {
        // A key another client has bound since is theirs now.
        if (now.holdsBinding(binding.keycode, binding.keysym)) {
            now.set(binding.keycode, NoSymbol);
            changed.push_back(binding.keycode);
        }
    }
    now.write(m_display, changed);
    XUngrabServer(m_display);
    XSync(m_display, False);
    m_bound.clear();
}

} // namespace quillmark

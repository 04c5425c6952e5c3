#include "desktop/x11/SpareKeycodes.h"

#include "desktop/x11/XkbKeymap.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <span>

namespace quillmark {

namespace {

// What the server's core map holds for a range of keycodes, read in one request.
class CoreRows {
public:
    CoreRows(Display* display, const std::vector<unsigned>& keycodes)
    {
        if (keycodes.empty())
            return;
        const auto [low, high] = std::minmax_element(keycodes.begin(), keycodes.end());
        m_first = *low;
        m_syms = XGetKeyboardMapping(display, KeyCode(*low), int(*high - *low + 1), &m_width);
    }
    ~CoreRows()
    {
        if (m_syms)
            XFree(m_syms);
    }
    CoreRows(const CoreRows&) = delete;
    CoreRows& operator=(const CoreRows&) = delete;

    std::span<const KeySym> row(unsigned keycode) const
    {
        if (!m_syms)
            return {};
        return {m_syms + size_t(keycode - m_first) * size_t(m_width), size_t(m_width)};
    }
    bool isEmpty(unsigned keycode) const
    {
        const auto syms = row(keycode);
        return m_syms &&
               std::all_of(syms.begin(), syms.end(), [](KeySym sym) { return sym == NoSymbol; });
    }
    std::vector<unsigned long> copy(unsigned keycode) const
    {
        const auto syms = row(keycode);
        return {syms.begin(), syms.end()};
    }
    bool holds(unsigned keycode, const std::vector<unsigned long>& syms) const
    {
        return m_syms && copy(keycode) == syms;
    }

private:
    unsigned m_first = 0;
    int m_width = 0;
    KeySym* m_syms = nullptr;
};

// A binding names the symbol on both levels: given one symbol, the server would make a letter's
// key type its small letter and put the capital on the second level.
std::vector<unsigned long> boundRow(unsigned long keysym)
{
    return {keysym, keysym};
}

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
    std::vector<unsigned> keycodes;
    for (const Binding& binding : m_bound)
        keycodes.push_back(binding.keycode);
    const CoreRows rows(m_display, keycodes);
    std::erase_if(m_bound, [&](const Binding& binding) {
        return !rows.holds(binding.keycode, binding.bound);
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
    std::vector<unsigned> involved = free;
    for (const Binding* binding : rebindable)
        involved.push_back(binding->keycode);

    // Nobody changes the map between our look at a key and our change of it.
    XGrabServer(m_display);
    const CoreRows rows(m_display, involved);
    std::vector<std::pair<unsigned, std::vector<unsigned long>>> changes;
    std::vector<Binding> added;
    auto nextFree = free.begin();
    auto nextRebindable = rebindable.begin();
    for (const unsigned long keysym : wanted) {
        while (nextFree != free.end() && !rows.isEmpty(*nextFree))
            ++nextFree; // another client took it meanwhile
        if (nextFree != free.end()) {
            added.push_back(Binding{*nextFree, keysym, rows.copy(*nextFree), {}, ++m_uses});
            changes.push_back({*nextFree, boundRow(keysym)});
            ++nextFree;
            continue;
        }
        while (nextRebindable != rebindable.end() &&
               !rows.holds((*nextRebindable)->keycode, (*nextRebindable)->bound)) {
            (*nextRebindable)->keycode = 0; // no longer ours
            ++nextRebindable;
        }
        if (nextRebindable != rebindable.end()) {
            Binding& binding = **nextRebindable;
            binding.keysym = keysym;
            binding.lastUse = ++m_uses;
            changes.push_back({binding.keycode, boundRow(keysym)});
            ++nextRebindable;
            continue;
        }
        unbound.push_back(keysym);
    }
    write(changes);
    std::erase_if(m_bound, [](const Binding& binding) { return binding.keycode == 0; });
    m_bound.insert(m_bound.end(), added.begin(), added.end());
    // What the server made of each binding is what giving it back expects to find.
    std::vector<unsigned> changed;
    for (const auto& change : changes)
        changed.push_back(change.first);
    const CoreRows written(m_display, changed);
    for (Binding& binding : m_bound) {
        if (std::find(changed.begin(), changed.end(), binding.keycode) != changed.end())
            binding.bound = written.copy(binding.keycode);
    }
    XUngrabServer(m_display);
    XSync(m_display, False);
    return unbound;
}

void SpareKeycodes::releaseAll()
{
    if (m_bound.empty())
        return;
    std::vector<unsigned> involved;
    for (const Binding& binding : m_bound)
        involved.push_back(binding.keycode);
    XGrabServer(m_display);
    const CoreRows rows(m_display, involved);
    std::vector<std::pair<unsigned, std::vector<unsigned long>>> changes;
    for (const Binding& binding : m_bound) {
        // A key another client has bound since is theirs now.
        if (rows.holds(binding.keycode, binding.bound))
            changes.push_back({binding.keycode, binding.before});
    }
    write(changes);
    XUngrabServer(m_display);
    XSync(m_display, False);
    m_bound.clear();
}

void SpareKeycodes::write(
    const std::vector<std::pair<unsigned, std::vector<unsigned long>>>& changes)
{
    auto sorted = changes;
    std::sort(sorted.begin(), sorted.end());
    // Consecutive keycodes go in one request: one change of the map for all of them.
    for (size_t first = 0; first < sorted.size();) {
        size_t end = first + 1;
        while (end < sorted.size() && sorted[end].first == sorted[end - 1].first + 1)
            ++end;
        size_t width = 1;
        for (size_t i = first; i < end; ++i)
            width = std::max(width, sorted[i].second.size());
        std::vector<KeySym> syms((end - first) * width, NoSymbol);
        for (size_t i = first; i < end; ++i)
            std::copy(sorted[i].second.begin(), sorted[i].second.end(),
                      syms.begin() + std::ptrdiff_t((i - first) * width));
        XChangeKeyboardMapping(m_display, int(sorted[first].first), int(width), syms.data(),
                               int(end - first));
        first = end;
    }
}

} // namespace quillmark

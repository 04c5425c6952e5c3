#include "desktop/x11/XkbKeymap.h"

#include <QChar>

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <bit>
#include <xkbcommon/xkbcommon.h>

namespace quillmark {

namespace {

// The entry of `type` that the real modifiers `mods` select; nothing for its first level.
const XkbKTMapEntryRec* entryOf(const XkbKeyTypeRec& type, unsigned mods)
{
    const unsigned masked = mods & type.mods.mask;
    for (int i = 0; i < type.map_count; ++i) {
        const XkbKTMapEntryRec& entry = type.map[i];
        if (entry.active && entry.mods.mask == masked)
            return &entry;
    }
    return nullptr;
}

// The level that the real modifiers `mods` select in `type`.
int levelOf(const XkbKeyTypeRec& type, unsigned mods)
{
    const XkbKTMapEntryRec* entry = entryOf(type, mods);
    return entry ? entry->level : 0;
}

// The modifiers of `mods` that `type` uses up in choosing the level, as xkbcommon (and Xlib)
// count them: all the type's modifiers but those the chosen level keeps.
unsigned consumedByType(const XkbKeyTypeRec& type, unsigned mods)
{
    unsigned consumed = type.mods.mask;
    if (const XkbKTMapEntryRec* entry = entryOf(type, mods); entry && type.preserve)
        consumed &= ~unsigned(type.preserve[entry - type.map].mask);
    return consumed;
}

// The same as GTK counts them: only the modifiers of levels whose symbol differs from the first
// level's, those of one modifier or of the chosen level, less what the chosen level keeps.
unsigned consumedBySymbols(const XkbKeyTypeRec& type, const KeySym* symbols, unsigned mods)
{
    unsigned consumed = 0, preserve = 0;
    bool found = false;
    for (int i = 0; i < type.map_count; ++i) {
        const XkbKTMapEntryRec& entry = type.map[i];
        if (!entry.active || symbols[entry.level] == symbols[0])
            continue;
        const unsigned kept = type.preserve ? type.preserve[i].mask : 0u;
        const bool chosen = (mods & type.mods.mask) == entry.mods.mask;
        if (std::popcount(unsigned(entry.mods.mask)) == 1 || chosen)
            consumed |= entry.mods.mask & ~kept;
        if (!found && chosen) {
            preserve = kept;
            found = true;
        }
    }
    return consumed & ~preserve;
}

// Whether the symbol has a capital form (or is one) by xkbcommon's tables or by Unicode's.
bool hasCase(KeySym keysym)
{
    const CaseForms forms = caseForms(keysym);
    return forms.lower != forms.upper;
}

// Whether some client turns the symbol into a capital itself: Caps Lock is active and the key
// leaves it unused by that client's count.
bool capitalisedBySome(const XkbKeyTypeRec& type, const KeySym* symbols, unsigned mods,
                       KeySym keysym)
{
    if (!(mods & LockMask) || !hasCase(keysym))
        return false;
    return !(consumedByType(type, mods) & LockMask) ||
           !(consumedBySymbols(type, symbols, mods) & LockMask);
}

// The key symbols of the keypad, which terminals may turn into escape sequences.
bool isKeypad(KeySym keysym)
{
    return keysym >= XK_KP_Space && keysym <= XK_KP_Equal;
}

// The group of a key with `count` groups that is used while `group` is active.
int keyGroup(XkbDescPtr desc, unsigned keycode, int group, int count)
{
    if (group < count)
        return group;
    const unsigned char info = XkbKeyGroupInfo(desc, keycode);
    switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange:
        return count - 1;
    case XkbRedirectIntoRange: {
        const int target = XkbOutOfRangeGroupNumber(info);
        return target < count ? target : 0;
    }
    default:
        return group % count;
    }
}

} // namespace

CaseForms caseForms(unsigned long keysym)
{
    const auto sym = xkb_keysym_t(keysym);
    if (const xkb_keysym_t upper = xkb_keysym_to_upper(sym); upper != sym)
        return {keysym, upper};
    if (const xkb_keysym_t lower = xkb_keysym_to_lower(sym); lower != sym)
        return {lower, keysym};
    // Unicode's tables know more letters than xkbcommon's (and than some clients').
    if (const char32_t character = xkb_keysym_to_utf32(sym)) {
        if (const char32_t upper = QChar::toUpper(character); upper != character)
            return {keysym, xkb_utf32_to_keysym(upper)};
        if (const char32_t lower = QChar::toLower(character); lower != character)
            return {xkb_utf32_to_keysym(lower), keysym};
    }
    return {keysym, keysym};
}

XkbKeymap::XkbKeymap(Display* display) : m_display(display) {}

XkbKeymap::~XkbKeymap()
{
    if (m_desc)
        XkbFreeKeyboard(m_desc, 0, True);
}

void XkbKeymap::setLent(std::vector<unsigned> keycodes)
{
    std::sort(keycodes.begin(), keycodes.end());
    if (keycodes == m_lent)
        return;
    m_lent = std::move(keycodes);
    m_unindexed = true;
}

void XkbKeymap::readIfStale()
{
    if (m_stale) {
        if (m_desc)
            XkbFreeKeyboard(m_desc, 0, True);
        m_desc = XkbGetMap(
            m_display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask | XkbVirtualModMapMask,
            XkbUseCoreKbd);
        m_stale = false;
        m_unindexed = true;
        ++m_reads;
    }
    if (m_unindexed) {
        m_unindexed = false;
        index();
    }
}

void XkbKeymap::index()
{
    m_groups = 1;
    m_byKeysym.clear();
    m_byCharacter.clear();
    if (!m_desc || !m_desc->map) {
        m_byKeysym.resize(1);
        m_byCharacter.resize(1);
        return;
    }
    XkbDescPtr desc = m_desc;
    for (unsigned code = desc->min_key_code; code <= desc->max_key_code; ++code)
        m_groups = std::max(m_groups, int(XkbKeyNumGroups(desc, code)));
    m_byKeysym.resize(size_t(m_groups));
    m_byCharacter.resize(size_t(m_groups));
    m_levelThree = 0;
    unsigned numLock = 0;
    if (const unsigned code = modifierKeycode(XK_ISO_Level3_Shift))
        m_levelThree = desc->map->modmap[code];
    if (const unsigned code = modifierKeycode(XK_Num_Lock))
        numLock = desc->map->modmap[code];

    std::vector<unsigned> holds = {0, ShiftMask};
    if (m_levelThree)
        holds.insert(holds.end(), {m_levelThree, ShiftMask | m_levelThree});
    for (int group = 0; group < m_groups; ++group) {
        for (unsigned code = desc->min_key_code; code <= desc->max_key_code; ++code) {
            const int count = XkbKeyNumGroups(desc, code);
            if (count == 0 || std::binary_search(m_lent.begin(), m_lent.end(), code))
                continue;
            const int used = keyGroup(desc, code, group, count);
            const XkbKeyTypeRec& type = *XkbKeyKeyType(desc, code, used);
            if (numLock && (type.mods.mask & numLock))
                continue; // keypad keys: what they type depends on Num Lock
            for (int level = 0; level < XkbKeyGroupWidth(desc, code, used); ++level) {
                const KeySym keysym = XkbKeySymEntry(desc, code, level, used);
                if (keysym == NoSymbol)
                    continue;
                for (const unsigned mods : holds) {
                    if (levelOf(type, mods) != level)
                        continue;
                    const Place place{code, group, level, mods};
                    // The first found with the fewest modifiers wins.
                    auto better = [&](auto& table, auto key) {
                        const auto found = table.find(key);
                        if (found == table.end() ||
                            std::popcount(found->second.modifiers) > std::popcount(mods))
                            table[key] = place;
                    };
                    better(m_byKeysym[size_t(group)], static_cast<unsigned long>(keysym));
                    const char32_t character = xkb_keysym_to_utf32(xkb_keysym_t(keysym));
                    if (character && !isKeypad(keysym))
                        better(m_byCharacter[size_t(group)], character);
                    break;
                }
            }
        }
    }
}

template <typename Key>
std::optional<XkbKeymap::Place>
XkbKeymap::find(const std::vector<std::unordered_map<Key, Place>>& tables, Key key,
                std::initializer_list<int> groups)
{
    auto inGroup = [&](int group) -> std::optional<Place> {
        if (group < 0 || size_t(group) >= tables.size())
            return std::nullopt;
        const auto found = tables[size_t(group)].find(key);
        if (found == tables[size_t(group)].end())
            return std::nullopt;
        return found->second;
    };
    for (const int group : groups) {
        if (const std::optional<Place> place = inGroup(group))
            return place;
    }
    for (int group = 0; group < int(tables.size()); ++group) {
        if (const std::optional<Place> place = inGroup(group))
            return place;
    }
    return std::nullopt;
}

std::optional<XkbKeymap::Place> XkbKeymap::findKeysym(unsigned long keysym,
                                                      std::initializer_list<int> groups)
{
    readIfStale();
    return find(m_byKeysym, keysym, groups);
}

std::optional<XkbKeymap::Place> XkbKeymap::findCharacter(char32_t codePoint,
                                                         std::initializer_list<int> groups)
{
    readIfStale();
    return find(m_byCharacter, codePoint, groups);
}

std::optional<XkbKeymap::Press> XkbKeymap::pressFor(unsigned keycode, int group, int level,
                                                    const State& state)
{
    readIfStale();
    if (!m_desc || !m_desc->map || keycode < m_desc->min_key_code || keycode > m_desc->max_key_code)
        return std::nullopt;
    const int count = XkbKeyNumGroups(m_desc, keycode);
    if (count == 0)
        return std::nullopt;
    const int used = keyGroup(m_desc, keycode, group < 0 ? state.group : group, count);
    const XkbKeyTypeRec& type = *XkbKeyKeyType(m_desc, keycode, used);
    const KeySym* symbols =
        XkbKeySymsPtr(m_desc, keycode) + used * XkbKeyGroupsWidth(m_desc, keycode);
    if (level >= XkbKeyGroupWidth(m_desc, keycode, used))
        return std::nullopt;
    const KeySym keysym = symbols[level];
    std::vector<unsigned> holds = {0, ShiftMask};
    if (m_levelThree)
        holds.insert(holds.end(), {m_levelThree, ShiftMask | m_levelThree});
    auto withActive = [&](unsigned active) -> std::optional<Press> {
        for (const unsigned hold : holds) {
            const unsigned mods = hold | active;
            if (levelOf(type, mods) == level && !capitalisedBySome(type, symbols, mods, keysym))
                return Press{hold, 0};
        }
        return std::nullopt;
    };
    // As the user's locks are: nothing changes.
    if (std::optional<Press> press = withActive(state.modifiers))
        return press;
    // A locked modifier stands in the way (Caps Lock on a key that gives a capital of its own,
    // or one that only some clients would capitalise): lifted for this key alone.
    const unsigned unlock = state.locked & (type.mods.mask | LockMask);
    if (!unlock)
        return std::nullopt;
    std::optional<Press> press = withActive(state.modifiers & ~unlock);
    if (press)
        press->unlock = unlock;
    return press;
}

std::vector<unsigned> XkbKeymap::freeKeycodes()
{
    readIfStale();
    std::vector<unsigned> free;
    if (!m_desc || !m_desc->map)
        return free;
    for (unsigned code = m_desc->min_key_code; code <= m_desc->max_key_code; ++code) {
        const bool virtualMods =
            m_desc->server && m_desc->server->vmodmap && m_desc->server->vmodmap[code] != 0;
        if (XkbKeyNumGroups(m_desc, code) == 0 && m_desc->map->modmap[code] == 0 && !virtualMods)
            free.push_back(code);
    }
    return free;
}

unsigned XkbKeymap::modifierKeycode(unsigned long keysym)
{
    readIfStale();
    if (!m_desc || !m_desc->map)
        return 0;
    for (unsigned code = m_desc->min_key_code; code <= m_desc->max_key_code; ++code) {
        if (XkbKeyNumGroups(m_desc, code) > 0 && XkbKeySymEntry(m_desc, code, 0, 0) == keysym &&
            m_desc->map->modmap[code] != 0)
            return code;
    }
    return 0;
}

int XkbKeymap::groups()
{
    readIfStale();
    return m_groups;
}

} // namespace quillmark

#include "desktop/x11/XkbKeymap.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <bit>
#include <xkbcommon/xkbcommon.h>

namespace quillmark {

namespace {

// The level that holding the real modifiers `mods` selects in `type`.
int levelOf(const XkbKeyTypeRec& type, unsigned mods)
{
    const unsigned masked = mods & type.mods.mask;
    for (int i = 0; i < type.map_count; ++i) {
        const XkbKTMapEntryRec& entry = type.map[i];
        if (entry.active && entry.mods.mask == masked)
            return entry.level;
    }
    return 0;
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

XkbKeymap::XkbKeymap(Display* display) : m_display(display) {}

XkbKeymap::~XkbKeymap()
{
    if (m_desc)
        XkbFreeKeyboard(m_desc, 0, True);
}

void XkbKeymap::readIfStale()
{
    if (!m_stale)
        return;
    if (m_desc)
        XkbFreeKeyboard(m_desc, 0, True);
    m_desc = XkbGetMap(m_display,
                       XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask | XkbVirtualModMapMask,
                       XkbUseCoreKbd);
    m_stale = false;
    ++m_reads;
    index();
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
    m_numLock = 0;
    if (const unsigned code = modifierKeycode(XK_ISO_Level3_Shift))
        m_levelThree = desc->map->modmap[code];
    if (const unsigned code = modifierKeycode(XK_Num_Lock))
        m_numLock = desc->map->modmap[code];

    std::vector<unsigned> holds = {0, ShiftMask};
    if (m_levelThree)
        holds.insert(holds.end(), {m_levelThree, ShiftMask | m_levelThree});
    for (int group = 0; group < m_groups; ++group) {
        for (unsigned code = desc->min_key_code; code <= desc->max_key_code; ++code) {
            const int count = XkbKeyNumGroups(desc, code);
            if (count == 0)
                continue;
            const int used = keyGroup(desc, code, group, count);
            const XkbKeyTypeRec& type = *XkbKeyKeyType(desc, code, used);
            if (m_numLock && (type.mods.mask & m_numLock))
                continue; // keypad keys: what they type depends on Num Lock
            for (int level = 0; level < XkbKeyGroupWidth(desc, code, used); ++level) {
                const KeySym keysym = XkbKeySymEntry(desc, code, level, used);
                if (keysym == NoSymbol)
                    continue;
                for (const unsigned mods : holds) {
                    if (levelOf(type, mods) != level)
                        continue;
                    const Place place{code, group, mods};
                    // The first found with the fewest modifiers wins.
                    auto better = [&](auto& table, auto key) {
                        const auto found = table.find(key);
                        if (found == table.end() ||
                            std::popcount(found->second.modifiers) > std::popcount(mods))
                            table[key] = place;
                    };
                    better(m_byKeysym[size_t(group)], static_cast<unsigned long>(keysym));
                    if (const char32_t character = xkb_keysym_to_utf32(xkb_keysym_t(keysym)))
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

unsigned XkbKeymap::numLockMask()
{
    readIfStale();
    return m_numLock;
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

} // namespace quillmark

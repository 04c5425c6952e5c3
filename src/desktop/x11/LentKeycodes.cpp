#include "desktop/x11/LentKeycodes.h"

#include "desktop/x11/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace quillmark {

namespace {

// Entries are three 32-bit numbers: owner, keycode, key symbol.
constexpr size_t entrySize = 3;
// Far more than any number of keyboards lends at once.
constexpr long longestRecord = 3 * 1024;

} // namespace

LentKeycodes::LentKeycodes(Display* display) : m_display(display)
{
    m_property = XInternAtom(display, "_QUILLMARK_LENT_KEYCODES", False);
    m_readersProperty = XInternAtom(display, "_QUILLMARK_LENT_KEYCODE_READERS", False);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    m_owner = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                            CopyFromParent, CWOverrideRedirect, &attributes);
    // Marks the window as an owner: a window of another client that happens to get the same id
    // later has no such mark.
    const long pid = long(getpid());
    XChangeProperty(display, m_owner, m_property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

LentKeycodes::~LentKeycodes()
{
    XDestroyWindow(m_display, m_owner);
}

std::vector<unsigned long> LentKeycodes::readItems(unsigned long property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), property, 0, longestRecord,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return items;
    if (data && type == XA_CARDINAL && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back(static_cast<unsigned long>(values[i]) & 0xffffffffu);
    }
    if (data)
        XFree(data);
    return items;
}

void LentKeycodes::writeItems(unsigned long property, const std::vector<long>& items)
{
    const Window root = DefaultRootWindow(m_display);
    if (items.empty()) {
        XDeleteProperty(m_display, root, property);
        return;
    }
    XChangeProperty(m_display, root, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
}

std::vector<LentKeycodes::Entry> LentKeycodes::read()
{
    const std::vector<unsigned long> items = readItems(m_property);
    std::vector<Entry> entries;
    for (size_t i = 0; i + entrySize <= items.size(); i += entrySize)
        entries.push_back(Entry{items[i], unsigned(items[i + 1] & 0xffu), items[i + 2]});
    return entries;
}

void LentKeycodes::write(const std::vector<Entry>& entries)
{
    std::vector<long> items;
    for (const Entry& entry : entries)
        items.insert(items.end(), {long(entry.owner), long(entry.keycode), long(entry.keysym)});
    writeItems(m_property, items);
}

std::vector<LentKeycodes::Reader> LentKeycodes::readers()
{
    const std::vector<unsigned long> items = readItems(m_readersProperty);
    std::vector<Reader> readers;
    for (size_t i = 0; i + 2 <= items.size(); i += 2)
        readers.push_back(Reader{items[i], items[i + 1]});
    return readers;
}

void LentKeycodes::writeReaders(const std::vector<Reader>& readers)
{
    std::vector<long> items;
    for (const Reader& reader : readers)
        items.insert(items.end(), {long(reader.owner), long(reader.window)});
    writeItems(m_readersProperty, items);
}

bool LentKeycodes::exists(unsigned long window)
{
    const XErrorTrap trap(m_display); // a window that is gone
    XWindowAttributes attributes;
    return window != 0 && XGetWindowAttributes(m_display, window, &attributes) != 0;
}

bool LentKeycodes::isLive(unsigned long owner)
{
    if (owner == m_owner)
        return true;
    const XErrorTrap trap(m_display); // a window that is gone
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool marked =
        XGetWindowProperty(m_display, owner, m_property, 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        type != None;
    if (data)
        XFree(data);
    return marked;
}

} // namespace quillmark

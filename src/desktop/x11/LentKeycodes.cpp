#include "desktop/x11/LentKeycodes.h"

#include "desktop/x11/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace quillmark {

namespace {

// Entries are three 32-bit numbers: owner, keycode, key symbol.
constexpr long entrySize = 3;
// Far more than any number of keyboards lends at once.
constexpr long longestRecord = 3 * 1024;

} // namespace

LentKeycodes::LentKeycodes(Display* display) : m_display(display)
{
    m_property = XInternAtom(display, "_QUILLMARK_LENT_KEYCODES", False);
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

std::vector<LentKeycodes::Entry> LentKeycodes::read()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Entry> entries;
    if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), m_property, 0, longestRecord,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return entries;
    if (data && type == XA_CARDINAL && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i + entrySize <= count; i += entrySize) {
            entries.push_back(Entry{static_cast<unsigned long>(items[i]) & 0xffffffffu,
                                    static_cast<unsigned>(items[i + 1]) & 0xffu,
                                    static_cast<unsigned long>(items[i + 2]) & 0xffffffffu});
        }
    }
    if (data)
        XFree(data);
    return entries;
}

void LentKeycodes::write(const std::vector<Entry>& entries)
{
    const Window root = DefaultRootWindow(m_display);
    if (entries.empty()) {
        XDeleteProperty(m_display, root, m_property);
        return;
    }
    std::vector<long> items;
    for (const Entry& entry : entries)
        items.insert(items.end(), {long(entry.owner), long(entry.keycode), long(entry.keysym)});
    XChangeProperty(m_display, root, m_property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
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

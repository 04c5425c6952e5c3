/*
 * Drives the X server's keyboard from the test side over an Xlib connection of its own, opened at
 * construction and closed at destruction after any lent keycodes are given back and the plain "us"
 * layout with nothing locked is restored. Group and Caps Lock changes go through XKB requests
 * followed by XSync, so the server has applied them before the call returns; layouts and the
 * keymap text go through the setxkbmap and xkbcomp programs. Lending creates a SpareKeycodes over
 * an XkbKeymap on the first `lend`, and `giveBack` drops both. `watchLocks` must come before
 * `lockChanges` for the count to start from a known point.
 */
#include "support/XkbServerState.h"

#include "desktop/x11/SpareKeycodes.h"
#include "desktop/x11/XkbKeymap.h"

#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillmark::testing {

XkbServerState::XkbServerState() : m_display(XOpenDisplay(nullptr)) {}

XkbServerState::~XkbServerState()
{
    // Without a connection there is nothing to restore or close, so the reset is skipped as well.
    if (!m_display)
        return;
    // The lent keycodes are released while the keymap they were bound in is still loaded, before
    // `reset` replaces it through setxkbmap.
    giveBack();
    reset();
    XCloseDisplay(m_display);
}

void XkbServerState::setLayouts(const QString& layouts)
{
    // QProcess::execute blocks until setxkbmap exits, so the new keymap is in place when this
    // returns; its exit code is not looked at.
    QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
}

void XkbServerState::lockGroup(int group)
{
    XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(group));
    // XSync waits until the server has handled the request, so a `state()` right after sees the
    // new group.
    XSync(m_display, False);
}

void XkbServerState::setCapsLock(bool on)
{
    // The mask limits the change to Caps Lock and leaves any other locked modifier as it was; the
    // value LockMask sets it and 0 clears it.
    XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(m_display, False);
}

XkbServerState::State XkbServerState::state()
{
    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    return State{state.locked_group, state.locked_mods};
}

void XkbServerState::watchLocks()
{
    const unsigned long locks = XkbGroupLockMask | XkbModifierLockMask;
    XkbSelectEventDetails(m_display, XkbUseCoreKbd, XkbStateNotify, locks, locks);
    // Drains what is already queued, so the next `lockChanges` counts only changes from here on.
    lockChanges();
}

int XkbServerState::lockChanges()
{
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // Only `eventBase` is used: the event type number XKB events carry on this connection.
    XkbQueryExtension(m_display, &opcode, &eventBase, &errorBase, &major, &minor);
    // XSync waits for the server, so every event it sent before now is in the queue XPending
    // reads.
    XSync(m_display, False);
    int changes = 0;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Each event counts once, even when it changes both the group lock and the modifier lock;
        // other XKB events and state changes without a lock bit are dropped uncounted.
        if (event.type == eventBase &&
            reinterpret_cast<const XkbAnyEvent&>(event).xkb_type == XkbStateNotify &&
            (reinterpret_cast<const XkbStateNotifyEvent&>(event).changed &
             (XkbGroupLockMask | XkbModifierLockMask)))
            ++changes;
    }
    return changes;
}

QString XkbServerState::keymapText()
{
    QProcess xkbcomp;
    xkbcomp.start(
        QStringLiteral("xkbcomp"),
        {QStringLiteral("-xkb"), QString::fromLocal8Bit(qgetenv("DISPLAY")), QStringLiteral("-")});
    // waitForFinished uses QProcess's default limit of 30 s; if xkbcomp fails or takes longer, the
    // text read may be empty.
    xkbcomp.waitForFinished();
    return QString::fromUtf8(xkbcomp.readAllStandardOutput());
}

std::vector<unsigned> XkbServerState::freeKeycodes()
{
    int low = 0, high = 0, width = 0;
    XDisplayKeycodes(m_display, &low, &high);
    // `map` holds `width` symbols per keycode, keycode after keycode, so keycode `code` starts at
    // `(code - low) * width`.
    KeySym* map = XGetKeyboardMapping(m_display, KeyCode(low), high - low + 1, &width);
    std::vector<unsigned> free;
    for (int code = low; map && code <= high; ++code) {
        bool empty = true;
        // A keycode is free only if every column is NoSymbol; one symbol at any group or level
        // keeps it out.
        for (int i = 0; i < width; ++i)
            empty = empty && map[(code - low) * width + i] == NoSymbol;
        if (empty)
            free.push_back(unsigned(code));
    }
    if (map)
        XFree(map);
    return free;
}

void XkbServerState::bind(unsigned keycode, unsigned long keysym)
{
    KeySym syms[1] = {keysym};
    // Replaces the keycode's whole core mapping with this one symbol.
    XChangeKeyboardMapping(m_display, int(keycode), 1, syms, 1);
    XSync(m_display, False);
}

unsigned long XkbServerState::keysymAt(unsigned keycode)
{
    int width = 0;
    KeySym* syms = XGetKeyboardMapping(m_display, KeyCode(keycode), 1, &width);
    const unsigned long first = syms && width > 0 ? syms[0] : NoSymbol;
    if (syms)
        XFree(syms);
    return first;
}

unsigned XkbServerState::keycodeOf(unsigned long keysym)
{
    int low = 0, high = 0, width = 0;
    XDisplayKeycodes(m_display, &low, &high);
    KeySym* map = XGetKeyboardMapping(m_display, KeyCode(low), high - low + 1, &width);
    unsigned found = 0;
    // The loop stops at the first match, so the lowest keycode wins; only column 0 is compared, so
    // a symbol bound at another level is not found, and 0 is below any X keycode.
    for (int code = low; map && width > 0 && code <= high && !found; ++code) {
        if (map[(code - low) * width] == keysym)
            found = unsigned(code);
    }
    if (map)
        XFree(map);
    return found;
}

unsigned XkbServerState::lend(unsigned long keysym)
{
    // The keymap and the lender are made once and shared by later lends until `giveBack`.
    if (!m_lent) {
        m_keymap = std::make_unique<XkbKeymap>(m_display);
        m_lent = std::make_unique<SpareKeycodes>(m_display, *m_keymap);
    }
    m_lent->bind({keysym}, false);
    // 0 when no spare keycode took the symbol.
    return m_lent->keycodeFor(keysym).value_or(0);
}

void XkbServerState::giveBack()
{
    if (m_lent)
        m_lent->releaseAll();
    // The lender goes before the keymap it was built over.
    m_lent.reset();
    m_keymap.reset();
}

void XkbServerState::reset()
{
    // Layout first, then the locks are cleared on the new keymap.
    setLayouts(QStringLiteral("us"));
    setCapsLock(false);
    lockGroup(0);
}

} // namespace quillmark::testing

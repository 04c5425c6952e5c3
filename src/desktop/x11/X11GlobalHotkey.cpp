/*
 * Grabs one key combination on the root window over its own xcb connection and calls the toggle
 * callback on the key's first press. registerHotkey drops the old grabs and calls grab, which
 * turns the Qt binding into a keysym, finds its keycode through KeyboardMapping, finds the Alt,
 * Super and lock bits through Modifiers::read, and grabs every lock combination with checked
 * requests. reportHold records whether the key is held or taken by another client, and runs retake
 * on the scheduler while it is taken. readEvents drains xcb's queue whenever the socket is
 * readable, skips repeats, grabs again after a keymap change, and ends in connectionLost once the
 * connection fails.
 */
#include "desktop/x11/X11GlobalHotkey.h"

#include <QKeySequence>
#include <QLoggingCategory>

#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>
// The XKB header names a field "explicit"; C++ needs another name for it.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace quillmark {

namespace {

Q_LOGGING_CATEGORY(lcHotkey, "quillmark.hotkey")

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
// xcb allocates replies, errors and events with malloc, so they must be released with free.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

/// The X keysym of a Qt key, for the keys a shortcut may use.
std::optional<xcb_keysym_t> keysymOf(int key)
{
    // Qt letter codes are the uppercase ones; Key_B gives XK_a + 1, the lowercase keysym XK_b.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(XK_a + (key - Qt::Key_A));
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis)
        return xcb_keysym_t(key); // Latin-1 keys share their code with their keysym
    // Both ranges are consecutive: Key_F3 gives XK_F1 + 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(XK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        // Qt's Key_Enter is the keypad's Enter; the main key is Key_Return.
        return XK_KP_Enter;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_Print:
        return XK_Print;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_PageUp:
        return XK_Page_Up;
    case Qt::Key_PageDown:
        return XK_Page_Down;
    case Qt::Key_Menu:
        return XK_Menu;
    default:
        // Any other key gives no keysym, and grab then reports the hot key as not held.
        return std::nullopt;
    }
}

/// The keyboard's core mapping: the keysyms of each keycode.
class KeyboardMapping {
public:
    explicit KeyboardMapping(xcb_connection_t* connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        m_min = setup->min_keycode;
        // With keycodes 8 to 255 this asks for 248 rows of keysyms_per_keycode keysyms each.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        m_reply.reset(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, m_min, count), nullptr));
        // Without a reply m_perKeycode stays 0, so keycodeOf finds nothing and gives answers
        // false.
        if (m_reply) {
            m_perKeycode = m_reply->keysyms_per_keycode;
            m_keysyms = xcb_get_keyboard_mapping_keysyms(m_reply.get());
            m_count = xcb_get_keyboard_mapping_keysyms_length(m_reply.get());
        }
    }

    /// The first keycode that gives `keysym`, preferring the first group's two levels.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) const
    {
        // The first pass looks only at columns 0 and 1 of every keycode, the second at all of
        // them, so a key that gives the keysym plainly or shifted wins over one that gives it only
        // in another group; with 7 keysyms per keycode the passes use 2 and then 7 columns.
        for (int columns : {std::min(2, m_perKeycode), m_perKeycode}) {
            // The m_perKeycode check keeps the division from running with a zero divisor.
            for (int i = 0; m_perKeycode > 0 && i < m_count / m_perKeycode; ++i) {
                for (int column = 0; column < columns; ++column) {
                    if (m_keysyms[i * m_perKeycode + column] == keysym)
                        return xcb_keycode_t(m_min + i);
                }
            }
        }
        // 0 stands for no key; grab treats it as a failure.
        return 0;
    }

    bool gives(xcb_keycode_t keycode, std::initializer_list<xcb_keysym_t> keysyms) const
    {
        const int i = keycode - m_min;
        // Keeps every index i * m_perKeycode + column inside the reply's keysym array.
        if (m_perKeycode == 0 || i < 0 || (i + 1) * m_perKeycode > m_count)
            return false;
        for (int column = 0; column < m_perKeycode; ++column) {
            for (xcb_keysym_t keysym : keysyms) {
                if (m_keysyms[i * m_perKeycode + column] == keysym)
                    return true;
            }
        }
        return false;
    }

private:
    Reply<xcb_get_keyboard_mapping_reply_t> m_reply;
    const xcb_keysym_t* m_keysyms = nullptr;
    int m_count = 0;
    int m_perKeycode = 0;
    xcb_keycode_t m_min = 0;
};

} // namespace

/// The modifier bits the modifier map gives Alt, Super and the locks.
struct X11GlobalHotkey::Modifiers {
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t numLock = 0;
    uint16_t scrollLock = 0;
    uint16_t levelThree = 0;

    // The modifier map has 8 rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes_per_modifier
    // keycodes each; every keycode's keysyms decide which role its row's bit plays.
    static Modifiers read(xcb_connection_t* connection, const KeyboardMapping& mapping)
    {
        Modifiers found;
        Reply<xcb_get_modifier_mapping_reply_t> reply(xcb_get_modifier_mapping_reply(
            connection, xcb_get_modifier_mapping(connection), nullptr));
        // Without a reply the defaults stand: Alt on Mod1, Super on Mod4, and no lock bits.
        if (!reply)
            return found;
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        uint16_t alt = 0;
        uint16_t super = 0;
        // Shift, Lock and Control are fixed; Mod1 to Mod5 are whatever the map binds.
        for (int modifier = 3; modifier < 8; ++modifier) {
            // Row 3 gives Mod1's bit 0x08, row 7 gives Mod5's bit 0x80.
            const uint16_t bit = uint16_t(1u << modifier);
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
                // A 0 fills an unused slot of a row.
                if (keycode == 0)
                    continue;
                if (mapping.gives(keycode, {XK_Alt_L, XK_Alt_R}))
                    alt |= bit;
                if (mapping.gives(keycode, {XK_Super_L, XK_Super_R}))
                    super |= bit;
                if (mapping.gives(keycode, {XK_Num_Lock}))
                    found.numLock |= bit;
                if (mapping.gives(keycode, {XK_Scroll_Lock}))
                    found.scrollLock |= bit;
                if (mapping.gives(keycode, {XK_ISO_Level3_Shift, XK_Mode_switch}))
                    found.levelThree |= bit;
            }
        }
        // If Alt keys sit on both Mod1 and Mod3, alt is 0x28 and only 0x08 is kept, so the grab
        // asks for a single bit.
        if (alt)
            found.alt = alt & -alt; // the lowest bit that carries Alt
        if (super)
            found.super = super & -super;
        return found;
    }
};

X11GlobalHotkey::X11GlobalHotkey(const QString& displayName, Scheduler* scheduler)
    : m_scheduler(scheduler)
{
    const QByteArray name = displayName.toLocal8Bit();
    // A null name lets xcb take the display from DISPLAY.
    m_connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(m_connection)) {
        qCWarning(lcHotkey) << "No X server to grab the hot key on";
        // xcb_connect returns a connection even when it fails, and that object must still be
        // disconnected.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    // The grabs go on the root of the first screen the setup lists.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

    // With XKB, a held key repeats as presses without releases between them, and a new keymap
    // (another layout) is announced.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    if (xkb && xkb->present) {
        Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
            m_connection,
            xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr));
        if (use && use->supported) {
            m_xkb = true;
            m_xkbEventBase = xkb->first_event;
            // With detectable auto-repeat the server sends repeats as presses alone, which is what
            // the m_downKeycode check in readEvents relies on; the reply is only waited for and
            // freed.
            const uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            std::free(xcb_xkb_per_client_flags_reply(
                m_connection,
                xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, detectable,
                                         detectable, 0, 0, 0),
                nullptr));
            const uint16_t events =
                XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
            const uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
            // Asks for new-keyboard and map notifications, the latter only for key symbol and
            // modifier map changes.
            xcb_xkb_select_events(m_connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts,
                                  parts, nullptr);
        }
    }
    xcb_flush(m_connection);

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                   QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11GlobalHotkey::readEvents);
}

X11GlobalHotkey::~X11GlobalHotkey()
{
    // The notifier goes before the socket is closed under it.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection); // the server drops the grabs with the connection
}

bool X11GlobalHotkey::isConnected() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

void X11GlobalHotkey::registerHotkey(const QString& binding, std::function<void()> onToggle)
{
    ungrab();
    m_binding = binding;
    m_onToggle = std::move(onToggle);
    grab();
    // Events that came with the grabs' replies wait in xcb's queue, not on the socket.
    if (m_notifier)
        QMetaObject::invokeMethod(this, &X11GlobalHotkey::readEvents, Qt::QueuedConnection);
}

void X11GlobalHotkey::ungrab()
{
    if (isConnected()) {
        // Only states whose grab succeeded are released.
        for (uint16_t state : m_grabbedStates)
            xcb_ungrab_key(m_connection, m_keycode, m_root, state);
        xcb_flush(m_connection);
    }
    m_grabbedStates.clear();
    // Keycode 0 makes readEvents ignore every press until the next successful grab.
    m_keycode = 0;
    // A key held down stays down across a new grab: its repeats still come, then its release.
}

void X11GlobalHotkey::grab()
{
    if (!isConnected()) {
        reportHold(false, false);
        return;
    }
    // A binding such as "Ctrl+Alt+K" is parsed as one chord; a sequence of several chords gives no
    // keysym.
    const QKeySequence sequence = QKeySequence::fromString(m_binding, QKeySequence::PortableText);
    const std::optional<xcb_keysym_t> keysym =
        sequence.count() == 1 ? keysymOf(sequence[0].key()) : std::nullopt;
    const KeyboardMapping mapping(m_connection);
    const xcb_keycode_t keycode = keysym ? mapping.keycodeOf(*keysym) : 0;
    if (keycode == 0) {
        qCWarning(lcHotkey) << "No key for the hot key" << m_binding << "on this keyboard";
        reportHold(false, false);
        return;
    }
    const Modifiers modifiers = Modifiers::read(m_connection, mapping);
    const Qt::KeyboardModifiers qtModifiers = sequence[0].keyboardModifiers();
    // "Ctrl+Alt+K" with Alt on Mod1 gives wanted = 0x04 | 0x08 = 0x0C.
    uint16_t wanted = 0;
    if (qtModifiers & Qt::ShiftModifier)
        wanted |= XCB_MOD_MASK_SHIFT;
    if (qtModifiers & Qt::ControlModifier)
        wanted |= XCB_MOD_MASK_CONTROL;
    if (qtModifiers & Qt::AltModifier)
        wanted |= modifiers.alt;
    if (qtModifiers & Qt::MetaModifier)
        wanted |= modifiers.super;

    // Every combination of the locks that are not part of the binding itself.
    std::vector<uint16_t> locks;
    for (uint16_t lock : {uint16_t(XCB_MOD_MASK_LOCK), modifiers.numLock, modifiers.scrollLock,
                          modifiers.levelThree}) {
        // A lock bit that the binding itself asks for is left out, and locks sharing a bit are
        // kept once.
        lock &= uint16_t(~wanted);
        if (lock && std::find(locks.begin(), locks.end(), lock) == locks.end())
            locks.push_back(lock);
    }
    std::vector<uint16_t> states;
    // With Lock (0x02) and Num Lock on Mod2 (0x10) the subsets 0 to 3 give wanted, wanted|0x02,
    // wanted|0x10 and wanted|0x12: four grabs; four distinct locks give sixteen.
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        uint16_t state = wanted;
        for (size_t i = 0; i < locks.size(); ++i) {
            if (subset & (1u << i))
                state |= locks[i];
        }
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }

    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t state : states) {
        // owner_events is 1 and both modes are asynchronous, so the grab never freezes the
        // keyboard or pointer.
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, state, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // Set before the checks so that ungrab can release the grabs that did succeed.
    m_keycode = keycode;
    bool taken = false;
    bool failed = false;
    for (size_t i = 0; i < cookies.size(); ++i) {
        // Each check waits for the server's answer to its request.
        Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookies[i]));
        if (!error)
            m_grabbedStates.push_back(states[i]);
        else if (error->error_code == XCB_ACCESS)
            taken = true;
        else
            failed = true;
    }
    if (taken || failed || !isConnected()) {
        // Half a hot key would work only with some locks on: none at all is plainer.
        ungrab();
        // Periodic retakes stay quiet in the log.
        if (taken && !m_retaking)
            qCInfo(lcHotkey) << m_binding << "is grabbed by another program";
        // Taken is reported only while the connection still stands, so a lost server does not
        // start retakes.
        reportHold(false, taken && isConnected());
        return;
    }
    reportHold(true, false);
}

void X11GlobalHotkey::reportHold(bool held, bool taken)
{
    const bool changed = held != m_held || taken != m_taken;
    m_held = held;
    m_taken = taken;
    // The retake timer runs exactly while the key is taken, and is started once, not once per
    // report.
    if (!taken)
        m_retake.cancel();
    else if (m_scheduler && !m_retake.isActive())
        m_retake = m_scheduler->every(retakeInterval, [this] { retake(); });
    // Outside a retake every report reaches the listener; during one only a change does, so each
    // failed retake stays silent.
    if (onHoldChange && (changed || !m_retaking))
        onHoldChange();
}

void X11GlobalHotkey::retake()
{
    if (!m_taken)
        return;
    // The flag holds only for this grab, so that its report and log line can tell a retake from a
    // registration.
    m_retaking = true;
    grab();
    m_retaking = false;
    // Events that came with the grab's replies wait in xcb's queue, so they are read in a queued
    // call.
    if (m_held)
        QMetaObject::invokeMethod(this, &X11GlobalHotkey::readEvents, Qt::QueuedConnection);
}

void X11GlobalHotkey::readEvents()
{
    if (!m_notifier)
        return; // the server has gone (a read queued before that found out)
    bool remapped = false;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
        Reply<xcb_generic_event_t> event(raw);
        // The high bit marks an event sent by another client; masking it lets such events count by
        // their type.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(raw);
            // A held key repeats as further presses: only the first one toggles.
            if (press->detail != m_keycode || m_grabbedStates.empty() ||
                press->detail == m_downKeycode)
                continue;
            m_downKeycode = press->detail;
            if (m_onToggle)
                m_onToggle();
        } else if (type == XCB_KEY_RELEASE) {
            if (reinterpret_cast<xcb_key_release_event_t*>(raw)->detail == m_downKeycode)
                m_downKeycode = 0;
        } else if (type == XCB_MAPPING_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_mapping_notify_event_t*>(raw);
            // A pointer mapping change leaves the keys where they were.
            remapped = remapped || notify->request != XCB_MAPPING_POINTER;
        } else if (m_xkb && type == m_xkbEventBase) {
            // The XKB event's own type follows the response type.
            const uint8_t xkbType = reinterpret_cast<const uint8_t*>(raw)[1];
            remapped =
                remapped || xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
        }
    }
    // xcb_poll_for_event returns null both for an empty queue and for a broken connection, so the
    // connection is checked after the loop.
    if (!isConnected()) {
        connectionLost();
        return;
    }
    if (remapped && !m_binding.isEmpty()) {
        // The key may sit elsewhere on the new keyboard: grab it there.
        ungrab();
        grab();
        // The fresh grab may have queued events of its own, read by a queued call as in
        // registerHotkey.
        if (m_notifier)
            QMetaObject::invokeMethod(this, &X11GlobalHotkey::readEvents, Qt::QueuedConnection);
    }
}

void X11GlobalHotkey::connectionLost()
{
    qCWarning(lcHotkey) << "The X server has gone: the hot key is no longer held";
    m_notifier.reset(); // a dead socket stays readable: stop reading it
    m_grabbedStates.clear();
    m_downKeycode = 0;
    // When nothing was held or taken there is no change to tell.
    if (m_held || m_taken)
        reportHold(false, false);
}

} // namespace quillmark

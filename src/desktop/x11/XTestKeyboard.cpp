#include "desktop/x11/XTestKeyboard.h"

#include "desktop/x11/SpareKeycodes.h"
#include "desktop/x11/WindowPings.h"
#include "desktop/x11/XkbKeymap.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <poll.h>
#include <utility>
#include <xkbcommon/xkbcommon.h>

namespace quillmark {

namespace {

using Clock = KeyEventReaders::Clock;

// The Unicode key symbol of a code point, which every toolkit maps back to it.
constexpr unsigned long unicodeKeysym(char32_t codePoint)
{
    return 0x01000000ul | codePoint;
}

} // namespace

XTestKeyboard::XTestKeyboard()
    // Questions are numbered apart from other clients' pings.
    : m_readers(std::uint32_t(QCoreApplication::applicationPid() & 0xffff) << 16)
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_xtest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
    int opcode = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    m_xkb = XkbQueryExtension(m_display, &opcode, &m_xkbEvent, &errorBase, &major, &minor);
    if (m_xkb) {
        const unsigned long events = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
        XkbSelectEvents(m_display, XkbUseCoreKbd, events, events);
    }
    m_pings = std::make_unique<WindowPings>(m_display, m_readers);
    m_keymap = std::make_unique<XkbKeymap>(m_display);
    m_spares = std::make_unique<SpareKeycodes>(m_display, *m_keymap);
    // Keys that a keyboard which ended left for windows that had not read them yet: ours now,
    // given back once those windows have read them.
    for (const unsigned long window : m_spares->takeAdoptedReaders())
        m_pings->adopt(window);
    XFlush(m_display);

    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        readEvents();
        releaseWhenRead();
    });
    m_finishTimer.setSingleShot(true);
    m_finishTimer.setInterval(0);
    QObject::connect(&m_finishTimer, &QTimer::timeout, [this] { finishTyping(); });
    m_limitTimer.setSingleShot(true);
    QObject::connect(&m_limitTimer, &QTimer::timeout, [this] {
        readEvents();
        releaseWhenRead();
    });
    releaseWhenRead();
}

XTestKeyboard::~XTestKeyboard()
{
    putBack();
    m_spares.reset();
    m_keymap.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool XTestKeyboard::putBack()
{
    if (m_putBack)
        return m_keysLeft == 0;
    m_putBack = true;
    m_notifier.reset();
    m_limitTimer.stop();
    if (!m_display || !isAvailable())
        return true;
    finishTyping();
    // The window may still be handling the last events: wait for it before the map is put
    // back, within what is left of the last text's limit (a window given up on in that text is
    // not waited for again). A window that has still not read them keeps them bound: the next
    // keyboard to start takes them over from the record on the root window, and gives them
    // back once the window has read them (or is gone).
    if (m_spares->anyBound()) {
        if (!waitUntilRead()) {
            const auto now = Clock::now();
            if (std::none_of(m_typedInto.begin(), m_typedInto.end(),
                             [&](unsigned long window) { return m_readers.mayRead(window, now); }))
                return true; // only keys taken over at the start, for a window still away
            m_keysLeft = int(m_spares->count());
            return false;
        }
        m_spares->releaseAll();
    }
    return true;
}

int XTestKeyboard::keymapReads() const
{
    return m_keymap ? m_keymap->reads() : 0;
}

int XTestKeyboard::strokes() const
{
    return m_strokes;
}

int XTestKeyboard::queuedEvents() const
{
    return m_display ? XQLength(m_display) : 0;
}

int XTestKeyboard::lentKeycodes() const
{
    return m_spares ? int(m_spares->count()) : 0;
}

QString XTestKeyboard::noFreeKeycodeText()
{
    return QStringLiteral("the keyboard map has no free key left for characters that are not on "
                          "the layout (other programs, or another Quillmark, hold them all)");
}

QString XTestKeyboard::keysNotTakenText()
{
    return QStringLiteral("the window did not take its keys in time");
}

QString XTestKeyboard::keysLeftText(int keys)
{
    return QStringLiteral("the window has not taken its last keys yet: %1 keys of the keyboard "
                          "map stay bound for it until Quillmark next types")
        .arg(keys);
}

Untyped XTestKeyboard::takeUntyped()
{
    return std::exchange(m_untyped, Untyped{});
}

std::vector<XTestKeyboard::Stroke> XTestKeyboard::strokesFor(const QString& cluster)
{
    // A line break written as CR LF is one character, and one Return.
    if (cluster == u"\r\n")
        return {Stroke{0, XK_Return}};
    std::vector<Stroke> strokes;
    for (const char32_t codePoint : cluster.toUcs4()) {
        if (codePoint == U'\n' || codePoint == U'\r') {
            strokes.push_back({0, XK_Return});
        } else if (codePoint == U'\t') {
            strokes.push_back({0, XK_Tab});
        } else if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0)) {
            // Other control characters are no editing keys: they go as what they are.
            strokes.push_back({0, unicodeKeysym(codePoint)});
        } else {
            const xkb_keysym_t keysym = xkb_utf32_to_keysym(codePoint);
            strokes.push_back(
                {codePoint, keysym != XKB_KEY_NoSymbol ? keysym : unicodeKeysym(codePoint)});
        }
    }
    return strokes;
}

void XTestKeyboard::refresh()
{
    if (m_mapChanged) {
        m_mapChanged = false;
        m_keymap->invalidate();
        m_spares->check();
        // Another keyboard records what it lends in the same grab as it binds: its keys are
        // known by the time the change of the map is seen.
        m_keymap->setLent(m_spares->recordedKeycodes());
    }
}

void XTestKeyboard::readState()
{
    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    m_group = state.group;
    m_lockedGroup = state.locked_group;
    m_groupOffset = int(state.group) - int(state.locked_group);
    m_modifiers = state.mods;
    m_lockedModifiers = state.locked_mods;
}

XTestKeyboard::Key XTestKeyboard::spareKey(unsigned keycode, int level)
{
    // Its levels are those of a letter key: the second one with Shift.
    return Key{keycode, -1, level, level > 0 ? unsigned(ShiftMask) : 0u, true};
}

std::optional<XTestKeyboard::Key> XTestKeyboard::find(const Stroke& stroke)
{
    refresh();
    if (const std::optional<unsigned> spare = m_spares->keycodeFor(stroke.keysym))
        return spareKey(*spare, m_spares->levelFor(stroke.keysym));
    // The key symbol itself, in the active group first (no switch), then the character by
    // any key symbol that has it (but the keypad's).
    const std::initializer_list<int> groups = {m_group, m_lockedGroup};
    std::optional<XkbKeymap::Place> place = m_keymap->findKeysym(stroke.keysym, groups);
    if (!place && stroke.character)
        place = m_keymap->findCharacter(stroke.character, groups);
    if (!place)
        return std::nullopt;
    return Key{place->keycode, place->group, place->level, place->modifiers, false};
}

bool XTestKeyboard::strike(const Stroke& stroke, KeyModifier modifiers)
{
    std::optional<Key> key = find(stroke);
    if (key && !key->spare && type(*key, modifiers))
        return true;
    if (!key || !key->spare) {
        // Not on the layout, or on a key that cannot give it now: a spare keycode.
        bindSpare(stroke.keysym);
        const std::optional<unsigned> spare = m_spares->keycodeFor(stroke.keysym);
        if (!spare)
            return false;
        key = spareKey(*spare, m_spares->levelFor(stroke.keysym));
    }
    advancePlan(stroke.keysym);
    return type(*key, modifiers);
}

std::vector<unsigned long> XTestKeyboard::upcoming(unsigned long first) const
{
    std::vector<unsigned long> keysyms;
    if (first)
        keysyms.push_back(first);
    for (size_t i = m_planAt; i < m_plan.size() && keysyms.size() < SpareKeycodes::maximum; ++i) {
        if (std::find(keysyms.begin(), keysyms.end(), m_plan[i]) == keysyms.end())
            keysyms.push_back(m_plan[i]);
    }
    return keysyms;
}

void XTestKeyboard::bindSpare(unsigned long keysym)
{
    // With it, the next characters of the text that need spares: one change of the map, and
    // at most one wait, for a whole batch.
    const std::vector<unsigned long> batch = upcoming(keysym);
    refresh();
    m_spares->bind(batch, false);
    if (!m_spares->keycodeFor(keysym) && m_spares->anyBound()) {
        // Every spare is lent: they may be rebound once no window can still read an event made
        // with them. A window that has not read them by the text's limit keeps them: the rest
        // of the text is not typed, rather than typed in wrong characters.
        if (!waitUntilRead()) {
            m_stalled = true;
            return;
        }
        refresh();
        m_spares->bind(batch, true);
    }
    // The keys are pressed by the map as it is now.
    readEvents();
    refresh();
}

void XTestKeyboard::advancePlan(unsigned long keysym)
{
    const auto found = std::find(m_plan.begin() + std::ptrdiff_t(m_planAt), m_plan.end(), keysym);
    if (found != m_plan.end())
        m_planAt = size_t(found - m_plan.begin()) + 1;
}

bool XTestKeyboard::type(const Key& key, KeyModifier modifiers)
{
    const int group = key.group >= 0 ? key.group : m_group;
    unsigned mods = key.modifiers;
    unsigned unlock = 0;
    if (modifiers == KeyModifier::none) {
        // Typing: the symbol arrives, whatever is locked. (A key with modifiers goes as the
        // user would press it, Shift+Insert or Control+A: applications match those on the key
        // and the modifiers held, whatever the locks.)
        const XkbKeymap::State state{group, m_modifiers, m_lockedModifiers};
        const std::optional<XkbKeymap::Press> press =
            m_keymap->pressFor(key.keycode, key.group, key.level, state);
        if (!press)
            return false;
        mods = press->hold;
        unlock = press->unlock;
    }
    std::vector<unsigned> held;
    auto hold = [&](bool wanted, unsigned long keysym) {
        if (!wanted)
            return;
        if (const unsigned code = m_keymap->modifierKeycode(keysym))
            held.push_back(code);
    };
    hold(has(modifiers, KeyModifier::control), XK_Control_L);
    hold(has(modifiers, KeyModifier::alt), XK_Alt_L);
    hold(has(modifiers, KeyModifier::shift) || (mods & ShiftMask), XK_Shift_L);
    hold(mods & ~unsigned(ShiftMask), XK_ISO_Level3_Shift);

    if (key.spare) {
        m_spares->used(key.keycode);
        // Recorded before the key goes: whenever this keyboard ends, the key stays bound while
        // the window may read it.
        const unsigned long window = m_pings->sendingToFocus();
        m_spares->noteReader(window);
        if (std::find(m_typedInto.begin(), m_typedInto.end(), window) == m_typedInto.end())
            m_typedInto.push_back(window);
    }
    // One batch of requests, written at once: a group or a lock changed for the key is put
    // back in the same write, so the server gets the whole of it or nothing, however the
    // process ends. (What was asked before goes first: the batch, far smaller than Xlib's
    // buffer, then fits in it whole and leaves in one write.)
    const int groups = std::max(m_keymap->groups(), 1);
    const bool switchGroup = group != m_group;
    if (switchGroup || unlock)
        XFlush(m_display);
    if (switchGroup) {
        const int lock = ((group - m_groupOffset) % groups + groups) % groups;
        XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(lock));
    }
    if (unlock)
        XkbLockModifiers(m_display, XkbUseCoreKbd, unlock, 0);
    for (const unsigned code : held)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key.keycode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key.keycode, False, CurrentTime);
    for (auto code = held.rbegin(); code != held.rend(); ++code)
        XTestFakeKeyEvent(m_display, *code, False, CurrentTime);
    if (unlock)
        XkbLockModifiers(m_display, XkbUseCoreKbd, unlock, unlock);
    if (switchGroup)
        XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(m_lockedGroup));
    XSync(m_display, False);
    ++m_strokes;
    return true;
}

void XTestKeyboard::prepareCharacters(const QStringList& clusters)
{
    if (!isAvailable())
        return;
    readEvents();
    beginTyping();
    readState();
    // The characters that need spare keycodes (bound already or not), in the order they come.
    m_plan.clear();
    m_planAt = 0;
    for (const QString& cluster : clusters) {
        for (const Stroke& stroke : strokesFor(cluster)) {
            const std::optional<Key> key = find(stroke);
            if (!key || key->spare)
                m_plan.push_back(stroke.keysym);
        }
    }
    // Bound on free keycodes now, all at once; rebinding waits until it is needed.
    if (!m_plan.empty()) {
        m_spares->bind(upcoming(0), false);
        readEvents();
    }
}

void XTestKeyboard::typeCharacter(const QString& cluster)
{
    if (!isAvailable())
        return;
    readEvents();
    beginTyping();
    readState();
    bool typed = true;
    for (const Stroke& stroke : strokesFor(cluster)) {
        // Once a window keeps the spares, the text stops there: what follows would arrive
        // with a gap before it.
        if (m_stalled) {
            typed = false;
            break;
        }
        typed = strike(stroke, KeyModifier::none) && typed;
    }
    if (!typed)
        countUntyped(m_untyped.characters);
    readEvents();
}

void XTestKeyboard::countUntyped(int& count)
{
    ++count;
    m_untyped.reason = m_stalled ? keysNotTakenText() : noFreeKeycodeText();
}

void XTestKeyboard::pressKey(quint32 keysym, KeyModifier modifiers)
{
    if (!isAvailable())
        return;
    readEvents();
    beginTyping();
    readState();
    if (m_stalled || !strike(Stroke{0, keysym}, modifiers))
        countUntyped(m_untyped.keys);
    readEvents();
}

void XTestKeyboard::beginTyping()
{
    if (m_typing)
        return;
    m_typing = true;
    m_stalled = false;
    m_finishTimer.start();
    m_readers.beginText();
}

void XTestKeyboard::finishTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    m_finishTimer.stop();
    m_pings->forgetFocus();
    m_plan.clear();
    m_planAt = 0;
    readEvents();
    releaseWhenRead();
}

void XTestKeyboard::readEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (m_xkb && event.type == m_xkbEvent) {
            const int kind = reinterpret_cast<const XkbAnyEvent&>(event).xkb_type;
            m_mapChanged = m_mapChanged || kind == XkbMapNotify || kind == XkbNewKeyboardNotify;
        } else {
            m_pings->handle(event);
        }
    }
    m_pings->stopListeningIfDone();
}

bool XTestKeyboard::waitUntilRead()
{
    m_readers.beginWait(Clock::now());
    for (;;) {
        m_pings->ask();
        // Replies read on the way may have brought answers along: they wait in Xlib's queue,
        // where polling the connection would not see them.
        readEvents();
        const auto now = Clock::now();
        if (m_readers.waitIsOver(now))
            return !m_readers.givenUpUnread(now);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_readers.waitLimit() - now);
        pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
        poll(&connection, 1,
             int(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 1, 1000)));
    }
}

void XTestKeyboard::releaseWhenRead()
{
    if (m_typing || !m_spares->anyBound()) {
        m_limitTimer.stop();
        return;
    }
    m_pings->ask();
    readEvents(); // answers that came in with the replies to those requests
    const auto now = Clock::now();
    if (m_readers.allRead(now)) {
        m_limitTimer.stop();
        m_spares->releaseAll();
        m_typedInto.clear();
        readEvents();
        return;
    }
    if (const std::optional<Clock::time_point> limit = m_readers.nextLimit()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*limit - now);
        m_limitTimer.start(int(std::max<std::chrono::milliseconds::rep>(wait.count(), 1)));
    }
}

} // namespace quillmark

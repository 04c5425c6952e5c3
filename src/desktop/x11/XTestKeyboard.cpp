#include "desktop/x11/XTestKeyboard.h"

#include <QString>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillmark {

namespace {

constexpr size_t maximumSpares = 32;

} // namespace

XTestKeyboard::XTestKeyboard()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_xtest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
    XDisplayKeycodes(m_display, &m_minKeycode, &m_maxKeycode);

    int perKeycode = 0;
    KeySym* map = XGetKeyboardMapping(m_display, KeyCode(m_minKeycode),
                                      m_maxKeycode - m_minKeycode + 1, &perKeycode);
    if (map) {
        for (int code = m_maxKeycode; code >= m_minKeycode && m_spares.size() < maximumSpares;
             --code) {
            const KeySym* syms = map + (code - m_minKeycode) * perKeycode;
            bool empty = true;
            for (int i = 0; i < perKeycode; ++i)
                empty = empty && syms[i] == NoSymbol;
            if (empty)
                m_spares.push_back(unsigned(code));
        }
        XFree(map);
    }
    m_spareBound.assign(m_spares.size(), false);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(250);
    QObject::connect(&m_releaseTimer, &QTimer::timeout, [this] { releaseSpares(); });
}

XTestKeyboard::~XTestKeyboard()
{
    if (m_display) {
        // A receiver may not have read its last key events yet: give it the same time as a
        // spare keycode gets in use before the bindings are taken back.
        if (m_releaseTimer.isActive())
            QThread::msleep(ulong(m_releaseTimer.remainingTime()));
        releaseSpares();
        XCloseDisplay(m_display);
    }
}

quint32 XTestKeyboard::keysymFor(char32_t codePoint)
{
    if (codePoint == U'\n' || codePoint == U'\r')
        return XK_Return;
    if (codePoint == U'\t')
        return XK_Tab;
    // Latin-1 keysyms are the code points themselves; everything else has a Unicode keysym.
    if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff))
        return quint32(codePoint);
    return 0x01000000u | quint32(codePoint);
}

std::optional<XTestKeyboard::Location> XTestKeyboard::locate(quint32 keysym)
{
    int perKeycode = 0;
    KeySym* map = XGetKeyboardMapping(m_display, KeyCode(m_minKeycode),
                                      m_maxKeycode - m_minKeycode + 1, &perKeycode);
    if (!map)
        return std::nullopt;
    std::optional<Location> found;
    for (int code = m_minKeycode; code <= m_maxKeycode && !found; ++code) {
        const KeySym* syms = map + (code - m_minKeycode) * perKeycode;
        // The first group's two levels: plain, and with Shift.
        for (int level = 0; level < std::min(perKeycode, 2) && !found; ++level) {
            if (syms[level] == KeySym(keysym))
                found = Location{unsigned(code), level == 1};
        }
    }
    XFree(map);
    return found;
}

unsigned XTestKeyboard::bindSpare(quint32 keysym)
{
    if (m_spares.empty())
        return 0;
    const size_t index = m_nextSpare;
    m_nextSpare = (m_nextSpare + 1) % m_spares.size();
    KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(m_display, int(m_spares[index]), 2, syms, 1);
    XSync(m_display, False);
    m_spareBound[index] = true;
    m_releaseTimer.start();
    return m_spares[index];
}

void XTestKeyboard::releaseSpares()
{
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (size_t i = 0; i < m_spares.size(); ++i) {
        if (m_spareBound[i]) {
            XChangeKeyboardMapping(m_display, int(m_spares[i]), 2, none, 1);
            m_spareBound[i] = false;
        }
    }
    XSync(m_display, False);
}

void XTestKeyboard::sendModifiers(KeyModifier modifiers, bool down)
{
    const std::pair<KeyModifier, KeySym> keys[] = {{KeyModifier::control, XK_Control_L},
                                                   {KeyModifier::alt, XK_Alt_L},
                                                   {KeyModifier::shift, XK_Shift_L}};
    for (const auto& [modifier, keysym] : keys) {
        if (!has(modifiers, modifier))
            continue;
        if (const KeyCode code = XKeysymToKeycode(m_display, keysym))
            XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    }
}

void XTestKeyboard::press(unsigned keycode, KeyModifier modifiers)
{
    sendModifiers(modifiers, true);
    XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    sendModifiers(modifiers, false);
    XSync(m_display, False);
}

void XTestKeyboard::pressKey(quint32 keysym, KeyModifier modifiers)
{
    if (!isAvailable())
        return;
    if (const std::optional<Location> location = locate(keysym)) {
        press(location->keycode, location->shift ? modifiers | KeyModifier::shift : modifiers);
        return;
    }
    if (const unsigned spare = bindSpare(keysym))
        press(spare, modifiers);
}

void XTestKeyboard::typeCharacter(const QString& cluster)
{
    if (!isAvailable())
        return;
    for (const char32_t codePoint : cluster.toUcs4()) {
        const quint32 keysym = keysymFor(codePoint);
        if (const std::optional<Location> location = locate(keysym)) {
            press(location->keycode, location->shift ? KeyModifier::shift : KeyModifier::none);
        } else if (const unsigned spare = bindSpare(keysym)) {
            press(spare, KeyModifier::none);
        }
    }
}

} // namespace quillmark

/*
 * Turns the keyboard's key sends into entries of `KeyEventReaders`, and asks those readers with
 * `_NET_WM_PING` client messages whether they have caught up. `sendingToFocus` and `adopt` note
 * windows as readers. `focusTarget` climbs from the input focus to the first window that names its
 * WM protocols. `ask` sends one ping per question the readers return, carrying the question's id
 * and the window. `handle` matches answers that come back on the root window, and window ends, and
 * reports both to the readers.
 */
#include "desktop/x11/WindowPings.h"

#include "desktop/x11/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace quillmark {

WindowPings::WindowPings(Display* display, KeyEventReaders& readers)
    : m_display(display), m_readers(readers)
{
    // Interned with only-if-exists off, so both atoms are valid even if no client has named them
    // yet; `handle` and `answersPings` compare against these.
    m_protocolsAtom = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_pingAtom = XInternAtom(m_display, "_NET_WM_PING", False);
}

unsigned long WindowPings::sendingToFocus()
{
    const Target target = focusTarget();
    // A focus on no window in particular gives window 0 with canAsk false, and that is what gets
    // noted.
    m_readers.sent(target.window, target.canAsk, KeyEventReaders::Clock::now());
    return target.window;
}

void WindowPings::adopt(unsigned long window)
{
    const XErrorTrap trap(m_display);
    // A window without WM_PROTOCOLS, or one already gone (its error swallowed by the trap), is
    // noted as one that cannot be asked.
    m_readers.sent(window, answersPings(window).value_or(false), KeyEventReaders::Clock::now());
}

std::optional<bool> WindowPings::answersPings(unsigned long window)
{
    Atom* protocols = nullptr;
    int count = 0;
    // Fails when the window has no WM_PROTOCOLS property at all; that is kept apart from a list
    // lacking the ping, so `focusTarget` knows to keep climbing.
    if (!XGetWMProtocols(m_display, window, &protocols, &count))
        return std::nullopt;
    const bool found =
        std::find(protocols, protocols + count, Atom(m_pingAtom)) != protocols + count;
    XFree(protocols);
    return found;
}

WindowPings::Target WindowPings::focusTarget()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return {};
    // Cached per focus window, so repeated keys to the same focus skip the tree walk;
    // `forgetFocus` clears the cache.
    if (focus == m_lastFocus)
        return m_lastTarget;
    // The top-level window of the focus: the one that names its protocols.
    const XErrorTrap trap(m_display);
    // Falls back to the focus itself, not askable, when no ancestor within 16 levels names any
    // protocols.
    Target target{focus, false};
    Window window = focus;
    for (int depth = 0; window != None && depth < 16; ++depth) {
        if (const std::optional<bool> canAsk = answersPings(window)) {
            target.window = window;
            target.canAsk = *canAsk;
            break;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &childCount))
            break;
        if (children)
            XFree(children);
        // A parent equal to the root ends the climb, since the current window was top-level.
        window = parent == root ? None : parent;
    }
    m_lastFocus = focus;
    m_lastTarget = target;
    return target;
}

void WindowPings::ask()
{
    const std::vector<KeyEventReaders::Question> questions =
        m_readers.questionsToAsk(KeyEventReaders::Clock::now());
    if (questions.empty())
        return;
    const Window root = DefaultRootWindow(m_display);
    if (!m_listening) {
        // The answers go to the root window, for the clients that listen there for changes of
        // its children (as GTK sends them) or of itself (as Qt does).
        XSelectInput(m_display, root, SubstructureNotifyMask | StructureNotifyMask);
        m_listening = true;
    }
    const XErrorTrap trap(m_display);
    for (const KeyEventReaders::Question& question : questions) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, question.window, &attributes)) {
            m_readers.gone(question.window); // closed already
            continue;
        }
        XSelectInput(m_display, question.window, StructureNotifyMask); // to hear of its end
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = question.window;
        event.xclient.message_type = m_protocolsAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(m_pingAtom);
        // The id lets the readers match an answer to its question; the window in l[2] is how
        // `handle` learns who replied, because the answer arrives addressed to the root.
        event.xclient.data.l[1] = long(question.id);
        event.xclient.data.l[2] = long(question.window);
        XSendEvent(m_display, question.window, False, NoEventMask, &event);
    }
}

bool WindowPings::handle(const XEvent& event)
{
    if (event.type == DestroyNotify) {
        m_readers.gone(event.xdestroywindow.window);
        return true;
    }
    if (event.type != ClientMessage)
        return false;
    const XClientMessageEvent& message = event.xclient;
    // Only pings bounced back to the root are taken; any other client message is left to the
    // caller.
    if (message.window != DefaultRootWindow(m_display) ||
        message.message_type != Atom(m_protocolsAtom) || message.format != 32 ||
        Atom(message.data.l[0]) != Atom(m_pingAtom))
        return false;
    const auto window = static_cast<unsigned long>(message.data.l[2]);
    m_readers.answered(window, std::uint32_t(message.data.l[1]));
    // Once nothing more is asked of the window, the StructureNotify selection made in `ask` is
    // dropped; the trap covers a window that closed meanwhile.
    if (!m_readers.isAsked(window)) {
        const XErrorTrap trap(m_display);
        XSelectInput(m_display, window, NoEventMask);
    }
    return true;
}

void WindowPings::stopListeningIfDone()
{
    if (!m_listening || m_readers.awaitingAnswers())
        return;
    // Flushed because no reply follows that would push the request out.
    XSelectInput(m_display, DefaultRootWindow(m_display), NoEventMask);
    XFlush(m_display);
    m_listening = false;
}

} // namespace quillmark

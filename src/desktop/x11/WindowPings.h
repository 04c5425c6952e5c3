#pragma once

#include "desktop/KeyEventReaders.h"

#include <optional>

typedef struct _XDisplay Display;
union _XEvent;

namespace quillmark {

/// Asks windows, on the keyboard's connection, whether they have handled the key events sent to
/// them so far: with the window manager's ping (`_NET_WM_PING`), which a toolkit answers in
/// turn with its other events. Keeps `KeyEventReaders` up to date with the answers and with
/// the windows that close. Main thread.
class WindowPings {
public:
    WindowPings(Display* display, KeyEventReaders& readers);

    /// Key events are going to the window with the focus now: notes it (and whether it can be
    /// asked) as a reader. Returns that window (0 when the focus is on none in particular).
    unsigned long sendingToFocus();
    /// `window` may still read key events that another keyboard sent it: notes it as a reader
    /// with events it has not read.
    void adopt(unsigned long window);
    /// Forgets which window had the focus: it is looked up again at the next key.
    void forgetFocus() { m_lastFocus = 0; }
    /// Sends the questions the readers have now.
    void ask();
    /// Takes in an event of the connection; true when it was an answer or a window's end.
    bool handle(const _XEvent& event);
    /// Stops listening for answers on the root window when none is awaited.
    void stopListeningIfDone();

private:
    struct Target {
        unsigned long window = 0;
        bool canAsk = false;
    };
    Target focusTarget();
    /// Whether `window` names the ping among its protocols; none when it names no protocols.
    std::optional<bool> answersPings(unsigned long window);

    Display* m_display;
    KeyEventReaders& m_readers;
    unsigned long m_protocolsAtom = 0;
    unsigned long m_pingAtom = 0;
    unsigned long m_lastFocus = 0;
    Target m_lastTarget;
    bool m_listening = false;
};

} // namespace quillmark

/*
 * Tracks whether a compositing manager owns the _NET_WM_CM_S<screen> selection, on a connection of
 * its own. With XFixes, ownership changes arrive as selection events; a socket notifier drives
 * these into `readEvents`, which queries the owner again and calls `onChange` only when the answer
 * differs. Without XFixes the state is read once and the connection closed.
 */
#include "desktop/x11/X11Compositing.h"

#include <QByteArray>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace quillmark {

X11Compositing::X11Compositing()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    int fixesErrorBase = 0;
    if (!XFixesQueryExtension(m_display, &m_fixesEventBase, &fixesErrorBase)) {
        // Without XFixes changes cannot be watched: what runs now is all we know.
        m_running = ownerExists();
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    // On screen 0 this gives _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    m_selection = XInternAtom(m_display, name.constData(), False);
    XFixesSelectSelectionInput(m_display, DefaultRootWindow(m_display), m_selection,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    m_running = ownerExists();
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11Compositing::readEvents);
    // Events that came with the replies above are in Xlib's queue already.
    QMetaObject::invokeMethod(this, &X11Compositing::readEvents, Qt::QueuedConnection);
}

X11Compositing::~X11Compositing()
{
    // The notifier is destroyed before the connection whose socket it watches is closed.
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11Compositing::ownerExists()
{
    // Still 0 when reached from the constructor's no-XFixes path, which asks for the owner before
    // the name is interned.
    if (!m_selection) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        m_selection = XInternAtom(m_display, name.constData(), False);
    }
    return XGetSelectionOwner(m_display, m_selection) != None;
}

void X11Compositing::readEvents()
{
    bool changed = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Only selection notifications matter; every other event is drained so the queue does not
        // grow.
        changed = changed || event.type == m_fixesEventBase + XFixesSelectionNotify;
    }
    if (!changed)
        return;
    const bool running = ownerExists();
    // The owner query is a round trip, and events read with its reply sit in Xlib's queue, where
    // the notifier cannot see them, so another read is posted.
    if (XEventsQueued(m_display, QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, &X11Compositing::readEvents, Qt::QueuedConnection);
    // One owner replacing another keeps the answer the same and reports nothing.
    if (running == m_running)
        return;
    m_running = running;
    if (onChange)
        onChange();
}

} // namespace quillmark

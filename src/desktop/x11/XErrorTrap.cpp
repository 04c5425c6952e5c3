/*
 * Installs a handler that ignores every X error while the trap lives; the destructor syncs so
 * pending errors arrive, then restores the previous handler.
 */
#include "desktop/x11/XErrorTrap.h"

#include <X11/Xlib.h>

namespace quillmark {

namespace {

using Handler = int (*)(Display*, XErrorEvent*);

int ignore(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

XErrorTrap::XErrorTrap(Display* display)
    : m_display(display), m_previous(reinterpret_cast<void*>(XSetErrorHandler(&ignore)))
{
}

XErrorTrap::~XErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<Handler>(m_previous));
}

} // namespace quillmark

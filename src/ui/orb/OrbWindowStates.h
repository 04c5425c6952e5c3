#pragma once

#include <QWindow>

namespace quillmark::orb {

/// The window manager's state for a window on every workspace, above others, out of the task bar
/// and the pager, on the X11 desktop (elsewhere these do nothing).
///
/// Before the window is mapped: as its _NET_WM_STATE and _NET_WM_DESKTOP properties.
void setWorkspaceStatesBeforeMap(QWindow& window);
/// Once it is mapped the window manager owns those properties: the same state is asked for with
/// client messages to the root window.
void requestWorkspaceStates(QWindow& window);

} // namespace quillmark::orb

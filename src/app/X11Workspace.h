#pragma once

#include <optional>

class QWindow;

namespace quillmark {

/// The _NET_WM_DESKTOP of a window shown on every workspace.
inline constexpr unsigned long allWorkspaces = 0xffffffffUL;

/// The workspace the user is on (the root's _NET_CURRENT_DESKTOP); none off X11 or when the
/// window manager keeps no workspaces.
std::optional<unsigned long> currentWorkspace();

/// The workspace the window manager keeps `window` on (its _NET_WM_DESKTOP), `allWorkspaces`
/// for every one; none off X11 or when the window is not managed.
std::optional<unsigned long> windowWorkspace(QWindow& window);

/// Asks the window manager to move the managed `window` to `workspace` (a _NET_WM_DESKTOP
/// request from an application). Does nothing off X11.
void moveToWorkspace(QWindow& window, unsigned long workspace);

} // namespace quillmark

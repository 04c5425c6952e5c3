#pragma once

#include <QString>

class QWindow;

namespace quillmark {

/// The X server time a startup id carries at its end ("..._TIME12345"), 0 when it has none.
unsigned long startupIdTimestamp(const QString& startupId);

/// Asks the window manager to bring `window` to the front for the launch that `startupId`
/// names: the id goes on the window as _NET_STARTUP_ID, and the request (_NET_ACTIVE_WINDOW from
/// an application) carries the id's time, so that a window manager with focus-stealing
/// prevention lets the launch the user asked for through. Does nothing off X11.
void activateForLaunch(QWindow& window, const QString& startupId);

} // namespace quillmark

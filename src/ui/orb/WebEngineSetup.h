#pragma once

namespace quillmark::orb {

/// Readies Qt WebEngine for the orbs. Call it once, before the QGuiApplication exists: one
/// renderer process serves every orb's page (flags already set in QTWEBENGINE_CHROMIUM_FLAGS are
/// kept), the OpenGL contexts are shared, and WebEngine is initialised. As root, where
/// Chromium's sandbox cannot run and Chromium refuses to start with it, the sandbox is turned off
/// for this process's pages; every other user keeps it.
void prepareWebEngine();

} // namespace quillmark::orb

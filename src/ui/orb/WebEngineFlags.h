#pragma once

#include <QByteArray>

namespace quillmark::orb {

/// Chromium's command line for the orbs: `flags` (what the environment already asks for) with
/// one renderer process for every page, unless `flags` set a renderer limit themselves.
QByteArray chromiumFlagsForOrbs(const QByteArray& flags);

} // namespace quillmark::orb

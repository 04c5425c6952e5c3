#pragma once

#include "backend/auth/GoogleSignIn.h"

#include <QDesktopServices>

namespace quillmark {

/// The user's web browser, through the desktop (xdg-open and its kin).
class SystemBrowser final : public BrowserOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace quillmark

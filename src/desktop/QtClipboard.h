#pragma once

#include "desktop/InputPorts.h"

namespace quillmark {

/// The clipboard through QClipboard: every MIME format of its content is saved and put back.
/// On X11 the content lives as long as the program that set it. Needs a QGuiApplication.
class QtClipboard final : public ClipboardPort {
public:
    std::optional<ClipboardContent> snapshot() override;
    void setText(const QString& text) override;
    bool holdsOwnText() override;
    void restore(const std::optional<ClipboardContent>& content) override;

private:
    QString m_ownText;
};

} // namespace quillmark

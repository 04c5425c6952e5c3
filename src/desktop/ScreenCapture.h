#pragma once

#include "core/Scheduler.h"
#include "core/ScreenCapturing.h"

#include <QImage>

#include <memory>

namespace quillmark {

/// Screenshots of the primary monitor, with the pointer, at most 1400 pixels wide, as Base64
/// JPEG. On X11 any client may read the screen, so capture is always permitted there. Main
/// thread.
class ScreenCapture final : public ScreenCapturing {
public:
    explicit ScreenCapture(Scheduler& scheduler);

    bool hasPermission() override;
    /// Captures as a main-thread task after the work already queued, and hands over the text.
    void screenshotBase64(std::function<void(std::optional<QString>)> done) override;

    /// The primary monitor as it is now, pointer drawn in, sized for sending; null on failure.
    QImage capture();

private:
    Scheduler& m_scheduler;
    /// Tells a queued capture whether this object is still there (a program that is ending
    /// runs its event loop once more after the desktop facilities have gone).
    std::shared_ptr<int> m_lifetime = std::make_shared<int>();
};

} // namespace quillmark

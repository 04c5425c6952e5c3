#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quillmark {

/// Screenshots that go along with a turn. Main thread.
class ScreenCapturing {
public:
    virtual ~ScreenCapturing() = default;

    /// Whether screen capture is permitted; never asks the user.
    virtual bool hasPermission() = 0;
    /// A downscaled JPEG screenshot as Base64 text, or nothing, handed to `done` later on the
    /// main thread.
    virtual void screenshotBase64(std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace quillmark

#pragma once

#include <functional>
#include <optional>

namespace quillmark::orb {

/// Reads the icon size of the desktop's icons, where the running desktop exposes one.
class DesktopIconSizeReading {
public:
    virtual ~DesktopIconSizeReading() = default;
    /// Calls `answer` once, on the main thread, with the size in pixels, or with nothing where
    /// the desktop does not say. It may answer before it returns. Main thread.
    virtual void read(std::function<void(std::optional<double>)> answer) = 0;
};

} // namespace quillmark::orb

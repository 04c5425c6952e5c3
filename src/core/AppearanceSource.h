#pragma once

#include "core/ThemePreference.h"

#include <functional>

namespace quillmark {

/// The desktop's light or dark appearance.
class AppearanceSource {
public:
    virtual ~AppearanceSource() = default;

    /// The scheme the desktop asks for now.
    virtual ColorScheme systemScheme() = 0;
    /// Calls `onReport` once for the current appearance and then after every change, on the
    /// main thread, for as long as the source lives.
    virtual void observe(std::function<void()> onReport) = 0;
};

} // namespace quillmark

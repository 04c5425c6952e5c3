#pragma once

#include "core/AppearanceSource.h"
#include "core/AudioDeviceStatus.h"
#include "core/DesktopShortcutBinding.h"
#include "core/HighlightShowing.h"
#include "core/IntroSpeaking.h"
#include "core/NotificationPosting.h"
#include "core/ScreenCapturing.h"
#include "core/ToggleListeningNotification.h"

#include <memory>

namespace quillmark {

/// The desktop facilities the conversation core uses besides its six services.
struct PlatformPorts {
    std::shared_ptr<AudioDeviceStatus> audioDevices;
    std::shared_ptr<ScreenCapturing> screen;
    std::shared_ptr<NotificationPosting> notifications;
    std::shared_ptr<HighlightShowing> highlighter;
    std::shared_ptr<IntroSpeaking> introSpeech;
    std::shared_ptr<AppearanceSource> appearance;
    std::shared_ptr<ToggleListeningNotification> toggleListening;
    /// Null where the desktop's keyboard settings take no binding from us.
    std::shared_ptr<DesktopShortcutBinding> desktopShortcut = nullptr;
};

/// Stand-ins for the facilities whose desktop versions are not built yet. They do nothing
/// visible and answer as a machine without those facilities would: a default input device is
/// assumed (so the microphone itself reports a missing device), there is no output device to
/// watch, screen capture is not permitted, notifications, highlights and the introduction are
/// dropped, and the appearance is light.
PlatformPorts standInPlatformPorts();

} // namespace quillmark

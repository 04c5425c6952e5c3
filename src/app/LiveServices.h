#pragma once

#include "core/AppSettings.h"
#include "core/PlatformPorts.h"
#include "core/Scheduler.h"
#include "core/ServiceContainer.h"

#include <memory>

namespace quillmark {

class PulseContext;
class AudioDevices;
class AudioSystem;
class CaptureStream;
class PlaybackStream;
class KeyboardPort;
class ClipboardPort;
class FocusPort;
class KeyringSessionStore;
class BrowserOpener;

/// The production assembly of the services and desktop facilities: the one place that chooses
/// the real implementations. The gateway client points at the settings' gateway address; the
/// audio services use PulseAudio, connecting again in the background while no sound server
/// answers (at start or after a restart); typing, screenshots, the highlight and notifications
/// use X11 and the session bus. Services whose desktop versions are not built yet (the hot key)
/// are stand-ins. Sign-in uses the identity options of `IdentityConfig::load()`. Needs a
/// QGuiApplication; main thread. Whoever holds the services (the application state) must be
/// gone before this object.
class LiveServices {
public:
    LiveServices(AppSettings& settings, Scheduler& scheduler);
    ~LiveServices();
    LiveServices(const LiveServices&) = delete;
    LiveServices& operator=(const LiveServices&) = delete;

    const ServiceContainer& services() const { return m_services; }
    const PlatformPorts& platform() const { return m_platform; }
    /// Why there was no sound at start, when the sound server could not be reached then.
    const QString& audioProblem() const { return m_audioProblem; }

private:
    QString m_audioProblem;
    std::shared_ptr<PulseContext> m_pulse;
    std::unique_ptr<AudioSystem> m_audioSystem;
    std::shared_ptr<AudioDevices> m_devices;
    std::unique_ptr<CaptureStream> m_captureStream;
    std::unique_ptr<PlaybackStream> m_playbackStream;
    std::unique_ptr<KeyboardPort> m_keyboard;
    std::unique_ptr<ClipboardPort> m_clipboard;
    std::unique_ptr<FocusPort> m_focus;
    std::unique_ptr<KeyringSessionStore> m_sessionStore;
    std::unique_ptr<BrowserOpener> m_browser;
    ServiceContainer m_services;
    PlatformPorts m_platform;
};

} // namespace quillmark

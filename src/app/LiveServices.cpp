#include "app/LiveServices.h"

#include "app/StandInServices.h"
#include "app/SystemBrowser.h"
#include "audio/AudioCapture.h"
#include "audio/AudioDevices.h"
#include "audio/NoSoundServer.h"
#include "audio/TTSPlayer.h"
#include "audio/pulse/PulseAudioSystem.h"
#include "audio/pulse/PulseCaptureStream.h"
#include "audio/pulse/PulsePlaybackStream.h"
#include "backend/BackendClient.h"
#include "backend/QtWebSocketConnection.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/KeyringSessionStore.h"
#include "desktop/EspeakIntroSpeech.h"
#include "desktop/GnomeCustomKeybinding.h"
#include "desktop/HighlightOverlay.h"
#include "desktop/Notifications.h"
#include "desktop/QtClipboard.h"
#include "desktop/ScreenCapture.h"
#include "desktop/TextInjector.h"
#include "desktop/portal/PortalAppearance.h"
#include "desktop/x11/X11Focus.h"
#include "desktop/x11/X11GlobalHotkey.h"
#include "desktop/x11/XTestKeyboard.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>

namespace quillmark {

namespace {
Q_LOGGING_CATEGORY(lcServices, "quillmark.services")
}

LiveServices::LiveServices(AppSettings& settings, Scheduler& scheduler)
{
    auto backend =
        std::make_shared<BackendClient>(scheduler, std::make_shared<QtWebSocketConnector>());
    backend->setEndpoint(settings.backendURL());

    // Without a sound server yet (it may start after us), the connection is tried again in the
    // background, as after a server restart.
    m_pulse =
        PulseContext::connectOrKeepTrying(QStringLiteral("Quillmark"), scheduler, m_audioProblem);
    if (m_pulse) {
        m_audioSystem = std::make_unique<PulseAudioSystem>(m_pulse);
        m_captureStream = std::make_unique<PulseCaptureStream>(m_pulse, scheduler);
        m_playbackStream = std::make_unique<PulsePlaybackStream>(m_pulse);
    } else {
        m_audioSystem = std::make_unique<NoAudioSystem>();
        m_captureStream = std::make_unique<NoCaptureStream>(
            QStringLiteral("No sound server is running (%1).").arg(m_audioProblem));
        m_playbackStream = std::make_unique<NoPlaybackStream>();
    }
    m_devices = std::make_shared<AudioDevices>(*m_audioSystem, settings);
    auto capture = std::make_shared<AudioCapture>(*m_captureStream, *m_devices, scheduler);
    // The speaker is chosen once, here: a new choice takes effect at the next start.
    auto player =
        std::make_shared<TTSPlayer>(*m_playbackStream, scheduler, m_devices->playbackSinkName());

    std::shared_ptr<TextInjecting> injector = std::make_shared<StandInTextInjector>();
    std::shared_ptr<HotkeyRegistering> hotkey = std::make_shared<StandInHotkey>();
    if (QGuiApplication::platformName() == u"xcb") {
        hotkey = std::make_shared<X11GlobalHotkey>(QString(), &scheduler);
        m_keyboard = std::make_unique<XTestKeyboard>();
        m_clipboard = std::make_unique<QtClipboard>();
        m_focus = std::make_unique<X11Focus>();
        injector = std::make_shared<TextInjector>(
            *m_keyboard, *m_clipboard, *m_focus, scheduler,
            [](std::chrono::milliseconds pause) { QThread::msleep(pause.count()); });
    }
    // The session is kept in the desktop's keyring (in memory where there is none), in the
    // identity project's own entry.
    IdentityConfig identity = IdentityConfig::load();
    m_sessionStore =
        std::make_unique<KeyringSessionStore>(QStringLiteral("Quillmark"), identity.projectId);
    m_browser = std::make_unique<SystemBrowser>();
    auto auth =
        std::make_shared<AuthService>(std::move(identity), *m_sessionStore, *m_browser, scheduler);
    m_services = ServiceContainer{capture, player, backend, injector, hotkey, auth};

    PlatformPorts standIns = standInPlatformPorts();
    m_platform = PlatformPorts{m_devices,
                               std::make_shared<ScreenCapture>(scheduler),
                               std::make_shared<Notifications>(),
                               std::make_shared<HighlightOverlay>(scheduler),
                               std::make_shared<EspeakIntroSpeech>(),
                               std::make_shared<PortalAppearance>(scheduler),
                               standIns.toggleListening,
                               std::make_shared<GnomeCustomKeybinding>()};
}

LiveServices::~LiveServices()
{
    // The services go before the streams and devices they use.
    m_services = {};
    m_platform = {};
    // A sign-out (or a refreshed session) just before the end reaches the keyring first.
    if (!m_sessionStore->waitForPendingJobs(std::chrono::seconds(3)))
        qCWarning(lcServices) << "The keyring did not confirm the last change of the session";
}

} // namespace quillmark

#include "core/PlatformPorts.h"

namespace quillmark {

namespace {

class StandInAudioDevices final : public AudioDeviceStatus {
public:
    QList<AudioDevice> devices(AudioScope) override { return {}; }
    // The device list is empty even though a default input device is reported.
    bool hasDefaultInputDevice() override { return true; }
    std::optional<quint32> currentOutputDeviceId() override { return std::nullopt; }
    bool isMuted(quint32) override { return false; }
    std::optional<float> volume(quint32) override { return std::nullopt; }
    void ensureCurrentOutputAudible() override {}
};

class StandInScreen final : public ScreenCapturing {
public:
    bool hasPermission() override { return false; }
    void screenshotBase64(std::function<void(std::optional<QString>)> done) override
    {
        // done runs before screenshotBase64 returns, always with nothing.
        done(std::nullopt);
    }
};

class StandInNotifications final : public NotificationPosting {
public:
    void requestAuthorization() override {}
    void post(const QString&, const QString&) override {}
};

class StandInHighlighter final : public HighlightShowing {
public:
    void show(double, double, double, double, double) override {}
};

class StandInIntroSpeech final : public IntroSpeaking {
public:
    void speak(const QString&, const QString&, double) override {}
    bool isSpeaking() override { return false; }
    void stopImmediately() override {}
};

class StandInAppearance final : public AppearanceSource {
public:
    ColorScheme systemScheme() override { return ColorScheme::light; }
    // onReport runs once, at once, and never again, so an observer sees the light scheme a single
    // time.
    void observe(std::function<void()> onReport) override { onReport(); }
};

} // namespace

PlatformPorts standInPlatformPorts()
{
    // The values follow PlatformPorts' field order; the trailing nullptr is desktopShortcut.
    return PlatformPorts{
        std::make_shared<StandInAudioDevices>(),         std::make_shared<StandInScreen>(),
        std::make_shared<StandInNotifications>(),        std::make_shared<StandInHighlighter>(),
        std::make_shared<StandInIntroSpeech>(),          std::make_shared<StandInAppearance>(),
        std::make_shared<ToggleListeningNotification>(), nullptr,
    };
}

} // namespace quillmark

/*
 * Test doubles for the platform ports. All but FakeAppearance write their calls to a shared
 * CallLog and expose public fields that tests set to steer answers or read afterwards.
 * FakePlatform builds them on one log, and ports() hands out the same shared pointers, so the code
 * under test and the test act on the same objects. Screenshot and appearance callbacks are held
 * until the test drives them with finish() or change().
 */
#pragma once

#include "core/PlatformPorts.h"
#include "support/FakeServices.h"

#include <vector>

namespace quillmark::testing {

class FakeAudioDevices final : public AudioDeviceStatus {
public:
    explicit FakeAudioDevices(CallLog log) : m_log(std::move(log)) {}
    QList<AudioDevice> devices(AudioScope scope) override
    {
        // Any scope other than input gets the outputs list.
        return scope == AudioScope::input ? inputs : outputs;
    }
    bool hasDefaultInputDevice() override { return hasInput; }
    std::optional<quint32> currentOutputDeviceId() override { return outputDevice; }
    // The device id is ignored: one mute flag and one volume answer for every id.
    bool isMuted(quint32) override { return muted; }
    std::optional<float> volume(quint32) override { return outputVolume; }
    /// Unmutes and raises a silent volume, as the sound server would.
    void ensureCurrentOutputAudible() override
    {
        m_log->append(QStringLiteral("devices.ensureCurrentOutputAudible"));
        muted = false;
        // Only a present volume at or below 0.001 is raised: 0.0 becomes 0.4, 0.5 stays, and no
        // volume stays none.
        if (outputVolume && *outputVolume <= 0.001f)
            outputVolume = 0.4f;
    }

    QList<AudioDevice> inputs;
    QList<AudioDevice> outputs;
    bool hasInput = true;
    std::optional<quint32> outputDevice = 7;
    bool muted = false;
    std::optional<float> outputVolume = 0.8f;

private:
    CallLog m_log;
};

/// Screenshots wait in `pending` until the test hands one over with `finish`.
class FakeScreen final : public ScreenCapturing {
public:
    explicit FakeScreen(CallLog log) : m_log(std::move(log)) {}
    bool hasPermission() override { return permitted; }
    void screenshotBase64(std::function<void(std::optional<QString>)> done) override
    {
        // The callback is not called here; it waits in pending until finish().
        m_log->append(QStringLiteral("screen.capture"));
        pending.push_back(std::move(done));
    }
    // Completes the oldest request first; pending must not be empty.
    void finish(std::optional<QString> image)
    {
        // Moving it out and erasing before the call lets the callback ask for another screenshot,
        // which is appended safely.
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(image));
    }

    bool permitted = false;
    std::vector<std::function<void(std::optional<QString>)>> pending;

private:
    CallLog m_log;
};

class FakeNotifications final : public NotificationPosting {
public:
    explicit FakeNotifications(CallLog log) : m_log(std::move(log)) {}
    void requestAuthorization() override
    {
        m_log->append(QStringLiteral("notifications.requestAuthorization"));
    }
    void post(const QString& title, const QString& body) override
    {
        // Title and body are joined by '|' in one log entry.
        m_log->append(QStringLiteral("notifications.post %1|%2").arg(title, body));
    }

private:
    CallLog m_log;
};

class FakeHighlighter final : public HighlightShowing {
public:
    explicit FakeHighlighter(CallLog log) : m_log(std::move(log)) {}
    void show(double x, double y, double width, double height, double durationMs) override
    {
        m_log->append(QStringLiteral("highlight.show %1 %2 %3 %4 %5")
                          .arg(x)
                          .arg(y)
                          .arg(width)
                          .arg(height)
                          .arg(durationMs));
    }

private:
    CallLog m_log;
};

class FakeIntroSpeech final : public IntroSpeaking {
public:
    explicit FakeIntroSpeech(CallLog log) : m_log(std::move(log)) {}
    void speak(const QString& text, const QString& language, double rate) override
    {
        // The text is kept in spokenText rather than logged.
        m_log->append(QStringLiteral("intro.speak %1 %2").arg(language).arg(rate));
        spokenText = text;
        // Speech never ends by itself; only stopImmediately() clears the flag.
        speaking = true;
    }
    bool isSpeaking() override { return speaking; }
    void stopImmediately() override
    {
        m_log->append(QStringLiteral("intro.stopImmediately"));
        speaking = false;
    }

    bool speaking = false;
    QString spokenText;

private:
    CallLog m_log;
};

class FakeAppearance final : public AppearanceSource {
public:
    ColorScheme systemScheme() override { return scheme; }
    void observe(std::function<void()> onReport) override
    {
        observer = std::move(onReport);
        // Reporting at once lets the subscriber read the initial scheme; a later observe()
        // replaces the earlier observer.
        observer();
    }
    /// The desktop switches its appearance.
    void change(ColorScheme newScheme)
    {
        scheme = newScheme;
        // observe() must have been called first, since calling an empty std::function throws
        // std::bad_function_call.
        observer();
    }

    ColorScheme scheme = ColorScheme::light;
    std::function<void()> observer;
};

struct FakePlatform {
    // Five fakes share the log; FakeAppearance and toggleListening are built without one.
    explicit FakePlatform(CallLog log)
        : audioDevices(std::make_shared<FakeAudioDevices>(log)),
          screen(std::make_shared<FakeScreen>(log)),
          notifications(std::make_shared<FakeNotifications>(log)),
          highlighter(std::make_shared<FakeHighlighter>(log)),
          introSpeech(std::make_shared<FakeIntroSpeech>(log))
    {
    }

    std::shared_ptr<FakeAudioDevices> audioDevices;
    std::shared_ptr<FakeScreen> screen;
    std::shared_ptr<FakeNotifications> notifications;
    std::shared_ptr<FakeHighlighter> highlighter;
    std::shared_ptr<FakeIntroSpeech> introSpeech;
    std::shared_ptr<FakeAppearance> appearance = std::make_shared<FakeAppearance>();
    std::shared_ptr<ToggleListeningNotification> toggleListening =
        std::make_shared<ToggleListeningNotification>();

    PlatformPorts ports() const
    {
        // The list's order has to follow what PlatformPorts takes, as it is brace-initialized by
        // position.
        return {audioDevices, screen,     notifications,  highlighter,
                introSpeech,  appearance, toggleListening};
    }
};

} // namespace quillmark::testing

#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace quillmark {

class AudioDeviceStatus;
class ScreenCapturing;
class TextInjecting;

/// What the settings and onboarding show of the desktop's permissions, and their "Grant"
/// buttons. Typing into other applications needs the X server's XTEST extension; reading the
/// screen is always allowed on X11; the microphone needs a default input device. Nothing polls:
/// the flags change at `check()` and at the re-check that follows a request. Main thread.
class Permissions final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY changed)
    Q_PROPERTY(bool screenCaptureGranted READ screenCaptureGranted NOTIFY changed)
    Q_PROPERTY(bool microphoneAvailable READ microphoneAvailable NOTIFY changed)
    Q_PROPERTY(QString microphoneText READ microphoneText NOTIFY changed)

public:
    /// How long after a request the permission is read again: the time a person takes to answer.
    static constexpr std::chrono::milliseconds recheckDelay{600};

    /// The microphone's status text while a default input device exists: the system asks by
    /// itself when needed.
    static QString microphoneAutomaticText() { return QStringLiteral("Automatic"); }
    static QString noMicrophoneText() { return QStringLiteral("No microphone found"); }
    /// The microphone's status text.
    static QString microphoneText(bool available)
    {
        return available ? microphoneAutomaticText() : noMicrophoneText();
    }

    /// The ports and the scheduler must outlive this object.
    Permissions(std::shared_ptr<TextInjecting> injector, std::shared_ptr<ScreenCapturing> screen,
                std::shared_ptr<AudioDeviceStatus> devices, Scheduler& scheduler,
                QObject* parent = nullptr);

    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool screenCaptureGranted() const { return m_screenCaptureGranted; }
    bool microphoneAvailable() const { return m_microphoneAvailable; }
    QString microphoneText() const { return microphoneText(m_microphoneAvailable); }

    /// Reads every permission again, without asking the user.
    Q_INVOKABLE void check();
    /// Asks for the right to type into other applications (telling the user why it is missing),
    /// and reads it again `recheckDelay` later.
    Q_INVOKABLE void requestAccessibility();
    /// Reads the screen permission now and again `recheckDelay` later. On X11 there is nothing
    /// to ask and no settings page to open: the permission is there whenever the display is.
    Q_INVOKABLE void requestScreenCapture();

signals:
    void changed();

private:
    void readAccessibility();
    void readScreenCapture();

    std::shared_ptr<TextInjecting> m_injector;
    std::shared_ptr<ScreenCapturing> m_screen;
    std::shared_ptr<AudioDeviceStatus> m_devices;
    Scheduler& m_scheduler;
    bool m_accessibilityGranted = false;
    bool m_screenCaptureGranted = false;
    bool m_microphoneAvailable = false;
    Timer m_accessibilityRecheck;
    Timer m_screenRecheck;
};

} // namespace quillmark

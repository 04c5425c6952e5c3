#pragma once

#include "core/AppSettings.h"
#include "core/AppState.h"
#include "support/FakePlatform.h"
#include "support/FakeServices.h"
#include "support/ManualScheduler.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quillmark::testing {

/// An `AppState` over the fakes, a manual clock and a settings file in a temporary folder, for
/// the views: the QML tests and the screenshot program drive the fakes through it and read what
/// the state asked of them.
class UiHarness final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList log READ log)

public:
    /// `didOnboard`: onboarding counts as done already.
    explicit UiHarness(bool didOnboard, QObject* parent = nullptr);
    ~UiHarness() override;

    AppState& state() { return *m_state; }
    FakeServices& services() { return m_services; }
    FakePlatform& platform() { return m_platform; }
    AppSettings& settings() { return *m_settings; }

    QStringList log() const { return *m_services.log; }
    Q_INVOKABLE void clearLog();
    /// The texts of the chat messages sent to the gateway, oldest first.
    Q_INVOKABLE QStringList sentTexts() const;

    /// The identity service reports a signed-in user ("" for none) or a sign-out.
    Q_INVOKABLE void signIn(const QString& email);
    Q_INVOKABLE void reportSignedOut();
    /// The gateway link reports "connected", "connecting", "disconnected", "unauthorized" or
    /// anything else as a failure with that text.
    Q_INVOKABLE void connection(const QString& kind);
    /// The gateway sends a JSON event.
    Q_INVOKABLE void event(const QString& json);
    /// The desktop finishes typing every text it was asked to type.
    Q_INVOKABLE void finishTyping();
    /// The microphone reports a level.
    Q_INVOKABLE void level(double value);
    /// The output device turns muted or audible; the state re-reads it.
    Q_INVOKABLE void setSpeakerMuted(bool muted);
    /// The global grab takes or loses the hot key.
    Q_INVOKABLE void setHotkeyGrabbed(bool held);
    /// Another program takes the hot key (or lets it go).
    Q_INVOKABLE void setHotkeyTaken(bool taken);
    /// Runs the work queued on the state's main-thread scheduler.
    Q_INVOKABLE void runPending();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AppSettings> m_settings;
    ManualScheduler m_scheduler;
    FakeServices m_services;
    FakePlatform m_platform;
    std::unique_ptr<AppState> m_state;
};

} // namespace quillmark::testing

/*
 * Builds an AppState over fake services and platform ports, with settings and the start-at-login
 * entry kept in a temporary folder, and plays the fakes' side for tests: sign-in reports,
 * connection changes, server events, finished typing, audio levels, speaker mute and hotkey state.
 * Each of these methods ends with `runPending`, so work the state queued on the harness's
 * scheduler has run when it returns.
 */
#include "UiHarness.h"

#include "wire/ServerMessage.h"

namespace quillmark::testing {

UiHarness::UiHarness(bool didOnboard, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<AppSettings>(
                           m_folder.filePath(QStringLiteral("Quillmark.conf")))),
      m_platform(m_services.log)
{
    // "Start at login" writes its entry under this folder, never the user's own.
    qputenv("XDG_CONFIG_HOME", m_folder.filePath(QStringLiteral("config")).toUtf8());
    // Both settings are written before the AppState is made, so it reads them from its start.
    m_settings->setAutoListen(false);
    m_settings->setDidOnboard(didOnboard);
    m_state = std::make_unique<AppState>(m_services.container(), m_platform.ports(), *m_settings,
                                         m_scheduler);
    // Runs what the state queued while it was being made.
    m_scheduler.runPending();
}

UiHarness::~UiHarness() = default;

void UiHarness::clearLog()
{
    m_services.log->clear();
    m_services.backend->sent.clear();
}

QStringList UiHarness::sentTexts() const
{
    QStringList texts;
    for (const ClientMessage& message : m_services.backend->sent) {
        // Only text messages are collected; any other kind is skipped.
        if (const auto* text = message.as<ClientMessage::Text>())
            texts.append(text->text);
    }
    return texts;
}

void UiHarness::signIn(const QString& email)
{
    // An empty email is reported as no email at all.
    m_services.auth->report(true, email.isEmpty() ? std::nullopt : std::optional(email));
    runPending();
}

void UiHarness::reportSignedOut()
{
    m_services.auth->report(false);
    runPending();
}

void UiHarness::connection(const QString& kind)
{
    // Any kind not named below stays a failure carrying that kind, e.g. "timeout" becomes
    // failed("timeout").
    BackendConnectionState state = BackendConnectionState::failed(kind);
    if (kind == QLatin1String("connected"))
        state = BackendConnectionState::connected();
    else if (kind == QLatin1String("connecting"))
        state = BackendConnectionState::connecting();
    else if (kind == QLatin1String("disconnected"))
        state = BackendConnectionState::disconnected();
    else if (kind == QLatin1String("unauthorized"))
        state = BackendConnectionState::unauthorized();
    m_services.backend->onConnectionChange(state);
    runPending();
}

void UiHarness::event(const QString& json)
{
    m_services.backend->onEvent(ServerMessage::decode(json.toUtf8()));
    runPending();
}

void UiHarness::finishTyping()
{
    // Loops until the injector has nothing pending, so every queued injection is finished.
    while (!m_services.injector->pending.empty())
        m_services.injector->finish();
    runPending();
}

void UiHarness::level(double value)
{
    m_services.audio->onLevel(float(value));
    runPending();
}

void UiHarness::setSpeakerMuted(bool muted)
{
    m_platform.audioDevices->muted = muted;
    // The state is asked to read the speaker state again, now that the fake device reports the new
    // value.
    m_state->refreshSpeakerState();
    runPending();
}

void UiHarness::setHotkeyGrabbed(bool held)
{
    m_services.hotkey->hold(held);
    runPending();
}

void UiHarness::setHotkeyTaken(bool taken)
{
    m_services.hotkey->takeAway(taken);
    runPending();
}

void UiHarness::runPending()
{
    m_scheduler.runPending();
}

} // namespace quillmark::testing

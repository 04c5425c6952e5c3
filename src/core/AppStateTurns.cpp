// Listening turns, hands-free mode, typed messages and barge-in.
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "core/StatusText.h"

#include <QPointer>

#include <utility>

namespace quillmark {

void AppState::startListening()
{
    if (!m_isSignedIn) {
        if (m_services.auth->isRestoring()) {
            // The session kept from the last run is still being read (a toggle that started
            // the program comes this early): the request waits for it, rather than asking a
            // user who is signed in to sign in again.
            m_listenAfterRestore = true;
            return;
        }
        signIn();
        return;
    }
    if (m_isListening)
        return;
    if (!m_platform.audioDevices->hasDefaultInputDevice()) {
        assignStatus(StatusText::noInputDevice());
        return;
    }
    bargeInIfSpeaking();

    // The whole turn is in place (status, placeholder row, silence check) before anyone hears
    // that it opened.
    m_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_isListening = true;
    setStatusText(StatusText::listening());
    m_transcript.appendTurnPlaceholder();
    m_heardSpeechThisTurn = false;
    m_lastVoiceAt = m_scheduler.now();
    startSilenceTimer();
    emit isListeningChanged();
    emit statusTextChanged();
    emit transcriptChanged();
    emit orbActivityChanged();

    const QString sessionId = m_sessionId;
    const TypeFormat format = m_format;
    if (m_screenVisionEnabled && m_platform.screen->hasPermission()) {
        // The placeholder row and the status show at once; the screenshot, when there is one,
        // reaches the gateway before the turn's hello.
        onMainThread([sessionId, format](AppState& state) {
            state.m_platform.screen->screenshotBase64([self = QPointer<AppState>(&state), sessionId,
                                                       format](std::optional<QString> image) {
                if (!self)
                    return;
                if (image)
                    self->m_services.backend->send(ClientMessage::screen(*image));
                self->openMicTurn(sessionId, format);
            });
        });
    } else {
        openMicTurn(sessionId, format);
    }
}

void AppState::openMicTurn(const QString& sessionId, TypeFormat format)
{
    // The turn may have been closed, or closed and replaced by a newer one, while the
    // screenshot was taken; only the turn that is still open gets its hello.
    if (!m_isListening || sessionId != m_sessionId)
        return;
    m_services.backend->send(
        ClientMessage::hello(sessionId, turnSampleRate, turnEncoding(), format));
    // With no link and no attempt under way the hello went nowhere: the next attempt takes it.
    m_turnFormat = format;
    m_turnAwaitsLink = m_connection.kind != BackendConnectionState::Kind::connected &&
                       m_connection.kind != BackendConnectionState::Kind::connecting;
    if (const std::optional<Failure> failure = m_services.audio->start()) {
        m_silenceTimer.cancel();
        m_isListening = false;
        setStatusText(StatusText::micError(failure->description));
        const bool removed = m_transcript.removeTrailingEmptyPlaceholder();
        emit isListeningChanged();
        emit statusTextChanged();
        if (removed)
            emit transcriptChanged();
        emit orbActivityChanged();
    }
}

void AppState::stopListening()
{
    if (!m_isListening)
        return;
    m_silenceTimer.cancel();
    m_services.audio->stop();
    m_services.backend->send(ClientMessage::endAudio());
    m_isListening = false;
    setStatusText(StatusText::thinking());
    emit isListeningChanged();
    emit statusTextChanged();
    emit orbActivityChanged();
}

void AppState::toggleListening()
{
    if (std::exchange(m_listenAfterRestore, false))
        return; // a second toggle takes back the one still waiting
    if (m_isListening)
        stopListening();
    else
        startListening();
}

void AppState::startSilenceTimer()
{
    m_silenceTimer = m_scheduler.every(silenceCheckInterval, [this] { checkSilence(); });
}

void AppState::checkSilence()
{
    if (m_isListening && m_heardSpeechThisTurn &&
        m_scheduler.now() - m_lastVoiceAt >= silenceTimeout)
        stopListening();
}

void AppState::updateInputLevel(float level)
{
    assignInputLevel(level);
    if (m_isListening && level >= voiceThreshold) {
        m_lastVoiceAt = m_scheduler.now();
        m_heardSpeechThisTurn = true;
    }
}

void AppState::microphoneLost(const Failure& failure)
{
    // Capture ended by itself during the turn (the last microphone went away, say): the turn
    // ends with what the gateway has heard so far, and the status says why.
    if (!m_isListening || m_services.audio->isCapturing())
        return;
    m_silenceTimer.cancel();
    m_services.backend->send(ClientMessage::endAudio());
    m_isListening = false;
    setStatusText(StatusText::micError(failure.description));
    emit isListeningChanged();
    emit statusTextChanged();
    emit orbActivityChanged();
}

void AppState::maybeAutoStartListening()
{
    if (!m_autoListen || !m_isSignedIn || m_isListening || m_isSpeaking)
        return;
    if (m_connection.kind != BackendConnectionState::Kind::connected)
        return;
    if (!m_settings.didOnboard())
        return;
    startListening();
}

void AppState::sendText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!m_isSignedIn) {
        signIn();
        return;
    }
    bargeInIfSpeaking();

    if (m_screenVisionEnabled && m_platform.screen->hasPermission()) {
        onMainThread([trimmed](AppState& state) {
            state.m_platform.screen->screenshotBase64(
                [self = QPointer<AppState>(&state), trimmed](std::optional<QString> image) {
                    if (!self)
                        return;
                    if (image)
                        self->m_services.backend->send(ClientMessage::screen(*image));
                    self->m_services.backend->send(ClientMessage::text(trimmed, true));
                });
        });
    } else {
        m_services.backend->send(ClientMessage::text(trimmed, true));
    }
    m_transcript.appendUserMessage(trimmed);
    transcriptEdited();
    assignStatus(StatusText::thinking());
}

void AppState::bargeInIfSpeaking()
{
    if (!m_isSpeaking)
        return;
    m_speechEnding = false;
    m_services.backend->send(ClientMessage::bargeIn());
    m_services.tts->stopImmediately();
    assignSpeaking(false);
}

} // namespace quillmark

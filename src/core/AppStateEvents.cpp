// What the conversation core does with each gateway event and connection change.
#include "core/AppState.h"
#include "core/StatusText.h"
#include "wire/Overloaded.h"

#include <QPointer>

namespace quillmark {

void AppState::speechPlayedOut()
{
    if (!std::exchange(m_speechEnding, false))
        return; // interrupted, or another utterance began
    m_isSpeaking = false;
    if (!m_isListening)
        setRoutineStatusText(StatusText::ready());
    emit isSpeakingChanged();
    if (!m_isListening)
        emit statusTextChanged();
    emit orbActivityChanged();
    maybeAutoStartListening();
}

void AppState::handle(const ServerMessage& message)
{
    using M = ServerMessage;
    std::visit(Overloaded{
                   [](const M::Ready&) {},
                   [this](const M::Transcript& e) { upsertUserTranscript(e.text, e.isFinal); },
                   [this](const M::AssistantText& e) { upsertAssistant(e.text); },
                   [this](const M::SpeakStart& e) {
                       m_speechEnding = false; // the reply goes on
                       assignSpeaking(true);
                       m_platform.audioDevices->ensureCurrentOutputAudible();
                       refreshSpeakerState();
                       m_services.tts->begin(e.sampleRate);
                   },
                   [this](const M::SpeakEnd&) {
                       // The gateway sends speech faster than it plays: the reply is over
                       // once the player has played what it holds. Until then it can be
                       // interrupted, and hands-free does not open the microphone over it.
                       m_speechEnding = true;
                       m_services.tts->endUtterance();
                       if (m_speechEnding && !m_services.tts->isPlaying())
                           speechPlayedOut();
                   },
                   [this](const M::Type& e) { typeAndNote(e.text, e.format, e.label); },
                   [this](const M::Key& e) { pressKeys(e.actions); },
                   [this](const M::Highlight& e) {
                       m_platform.highlighter->show(e.x, e.y, e.width, e.height, e.durationMs);
                   },
                   [this](const M::Notify& e) {
                       m_platform.notifications->post(e.title, e.body);
                       m_transcript.appendNotification(e.body);
                       transcriptEdited();
                       assignStatus(e.title);
                   },
                   [this](const M::Billing& e) {
                       m_billing = e.info;
                       emit billingChanged();
                   },
                   [this](const M::Error& e) {
                       if (e.code == u"stt_error")
                           assignStatus(m_platform.audioDevices->hasDefaultInputDevice()
                                            ? StatusText::didNotCatchThat()
                                            : StatusText::noInputDevice());
                       else
                           assignStatus(StatusText::gatewayError(e.code, e.message));
                   },
                   [](const M::Unknown&) {},
                   [](const M::Pong&) {},
               },
               message.value());
}

void AppState::typeAndNote(const QString& text, TypeFormat format,
                           const std::optional<QString>& label)
{
    // The note is there before the typing ends, so that its outcome can be written into it.
    const QUuid note = m_transcript.appendTypedNote(text, format, label);
    transcriptEdited();
    if (text.isEmpty())
        return;
    m_services.injector->typeText(text, [self = QPointer<AppState>(this), note,
                                         status = m_statusVersion](std::optional<Failure> failure) {
        if (!self || !failure)
            return;
        if (self->m_transcript.markNotTyped(note))
            self->transcriptEdited();
        self->showDesktopActionFailure(status, StatusText::couldNotType(failure->description));
    });
}

void AppState::pressKeys(const QList<KeyAction>& actions)
{
    m_services.injector->performKeys(
        actions, [self = QPointer<AppState>(this),
                  status = m_statusVersion](std::optional<Failure> failure) {
            if (self && failure)
                self->showDesktopActionFailure(status,
                                               StatusText::couldNotPressKeys(failure->description));
        });
}

void AppState::showDesktopActionFailure(quint64 statusWhenAsked, QString text)
{
    // A status set since the request was made (a turn that opened, say) is newer news: it stays.
    // The failure itself does not count as such, so that a later request's failure still shows;
    // nor does the routine "Ready" at the end of a reply, which the failure is news against.
    if (m_statusVersion != statusWhenAsked)
        return;
    m_statusText = std::move(text);
    emit statusTextChanged();
    emit orbActivityChanged();
}

void AppState::handleConnection(const BackendConnectionState& state)
{
    using Kind = BackendConnectionState::Kind;
    // The link that carried (or was to carry) the open turn's hello and the reply is gone.
    const bool linkLost = (m_connection.kind == Kind::connected && state.kind != Kind::connected) ||
                          state.kind == Kind::failed || state.kind == Kind::unauthorized ||
                          state.kind == Kind::disconnected;
    // The status follows the connection before either is announced.
    m_connection = state;
    std::optional<QString> status;
    switch (state.kind) {
    case BackendConnectionState::Kind::disconnected:
    case BackendConnectionState::Kind::connecting:
        break;
    case BackendConnectionState::Kind::connected:
        if (m_isSignedIn)
            status = StatusText::ready();
        break;
    case BackendConnectionState::Kind::unauthorized:
        status = StatusText::notAuthorized();
        break;
    case BackendConnectionState::Kind::failed:
        status = StatusText::disconnected(state.message);
        break;
    }
    if (status)
        setStatusText(*status);
    emit connectionChanged();
    if (status) {
        emit statusTextChanged();
        emit orbActivityChanged();
    }
    // What the agent asked for before the link went down is not carried out any more: the
    // user may no longer expect it, and the agent cannot hear how it went.
    if (state.kind != BackendConnectionState::Kind::connected)
        m_services.injector->cancelPending(Failure{TextInjecting::connectionLostText()});
    if (linkLost && m_isListening)
        endTurnWithTheLink();
    if (linkLost && m_isSpeaking && !m_speechEnding) {
        // The rest of the reply will not come: what has arrived plays out, then it is over.
        m_speechEnding = true;
        m_services.tts->endUtterance();
        if (m_speechEnding && !m_services.tts->isPlaying())
            speechPlayedOut();
    }
    if (state.kind == Kind::connecting && m_isListening && m_turnAwaitsLink) {
        // A turn opened while there was no link: the attempt now under way carries its hello,
        // ahead of its audio.
        m_turnAwaitsLink = false;
        m_services.backend->send(
            ClientMessage::hello(m_sessionId, turnSampleRate, turnEncoding(), m_turnFormat));
    }
    if (state.kind == Kind::connected)
        maybeAutoStartListening();
}

void AppState::endTurnWithTheLink()
{
    // The gateway that heard the start of the turn is gone; what is said from now on would
    // reach the next connection without the turn's hello and be lost. The turn ends here, and
    // hands-free opens a new one once the link is back.
    m_silenceTimer.cancel();
    m_services.audio->stop();
    m_isListening = false;
    m_turnAwaitsLink = false;
    const bool removed = m_transcript.removeTrailingEmptyPlaceholder();
    emit isListeningChanged();
    if (removed)
        emit transcriptChanged();
    emit orbActivityChanged();
}

void AppState::upsertUserTranscript(const QString& text, bool isFinal)
{
    m_transcript.upsertUser(text, isFinal);
    transcriptEdited();
}

void AppState::upsertAssistant(const QString& text)
{
    m_transcript.upsertAssistant(text);
    transcriptEdited();
}

void AppState::toggleTypedNote(const QUuid& id)
{
    if (m_transcript.toggleExpanded(id))
        transcriptEdited();
}

void AppState::toggleTypedNote(const QString& id)
{
    const QUuid uuid = QUuid::fromString(id);
    if (!uuid.isNull())
        toggleTypedNote(uuid);
}

} // namespace quillmark

/*
 * Holds the application's observable state for the UI and connects the audio, tts, backend, auth
 * and hotkey services to it. Most service callbacks become steps posted through onMainThread. Each
 * step is guarded by a QPointer, so one that arrives after the state is gone does nothing. The
 * constructor loads the persisted preferences and wires the handlers; bootstrap() then starts
 * authentication and the periodic speaker check. Setters update a member and emit its change
 * signal; persisted preferences are also written through AppSettings.
 */
#include "core/AppState.h"

#include "core/AppSettings.h"
#include "core/HotkeyBinding.h"
#include "core/StatusText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

namespace quillmark {

QString AppState::introductionText()
{
    return QStringLiteral(
        "Hi, I'm Quillmark. Just talk to me about whatever you need done \u2014 I'll think it "
        "through and type the result into any app you're using. Sign in with Google to get "
        "started.");
}

AppState::AppState(ServiceContainer services, PlatformPorts platform, AppSettings& settings,
                   Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_platform(std::move(platform)),
      m_settings(settings), m_scheduler(scheduler), m_statusText(StatusText::signInToBegin()),
      m_hotkeyBinding(settings.hotkey()),
      m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_devices(*m_platform.audioDevices, settings, this),
      m_permissions(m_services.injector, m_platform.screen, m_platform.audioDevices, scheduler,
                    this),
      m_loginStart(LoginStart::userAutostartFolder(), QCoreApplication::applicationFilePath(),
                   this),
      m_desktopShortcut(m_platform.desktopShortcut,
                        DesktopShortcut::toggleCommand(
                            QCoreApplication::applicationFilePath(),
                            QStandardPaths::findExecutable(QStringLiteral("quillmark"))),
                        this)
{
    // The public setters load the preferences, so each one also writes its value back to the
    // settings and emits its signal during construction.
    setThemePreference(m_settings.themePreference());
    setScreenVisionEnabled(m_settings.screenVisionEnabled());
    setAutoListen(m_settings.autoListen());
    wire();
    updateResolvedScheme();

    // The appearance callback only checks the pointer and defers the work; the scheme is
    // recomputed only while the preference is system, since a fixed light or dark choice ignores
    // the desktop.
    QPointer<AppState> self(this);
    m_platform.appearance->observe([self] {
        if (!self)
            return;
        self->onMainThread([](AppState& state) {
            if (state.m_themePreference == ThemePreference::system)
                state.updateResolvedScheme();
        });
    });
}

AppState::~AppState()
{
    // The injector may outlive this state, or go with it: either way what it still holds is
    // told now, while every member is there for its outcome.
    if (m_services.injector)
        m_services.injector->cancelPending(Failure{TextInjecting::closingText()});
}

void AppState::onMainThread(std::function<void(AppState&)> step)
{
    // The step runs after the current call has returned; the pointer is checked when it runs, so a
    // step queued before the state was destroyed is dropped.
    m_scheduler.post([self = QPointer<AppState>(this), step = std::move(step)] {
        if (self)
            step(*self);
    });
}

void AppState::wire()
{
    // Each handler holds the state weakly: a callback that arrives after it is gone does nothing.
    QPointer<AppState> self(this);
    // Shared by the handlers below: it checks the state when the callback fires, and onMainThread
    // checks again when the step runs.
    auto later = [self](std::function<void(AppState&)> step) {
        if (self)
            self->onMainThread(std::move(step));
    };

    // Frames go straight out, without a task per frame; capture delivers them on the main thread.
    m_services.audio->onFrame = [self](const QByteArray& frame) {
        if (self)
            self->m_services.backend->sendAudio(frame);
    };
    m_services.audio->onLevel = [later](float level) {
        later([level](AppState& state) { state.updateInputLevel(level); });
    };
    // A microphone failure is handled at once instead of being posted.
    m_services.audio->onFailure = [self](const Failure& failure) {
        if (self)
            self->microphoneLost(failure);
    };
    m_services.tts->onLevel = [later](float level) {
        later([level](AppState& state) { state.assignOutputLevel(level); });
    };
    m_services.tts->onDrained = [later] {
        later([](AppState& state) { state.speechPlayedOut(); });
    };
    m_services.backend->onEvent = [later](const ServerMessage& message) {
        later([message](AppState& state) { state.handle(message); });
    };
    m_services.backend->onAudio = [later](const QByteArray& speech) {
        later([speech](AppState& state) { state.m_services.tts->enqueue(speech); });
    };
    m_services.backend->onConnectionChange = [later](const BackendConnectionState& connection) {
        later([connection](AppState& state) { state.handleConnection(connection); });
    };
    m_services.auth->onAuthChange = [later] {
        later([](AppState& state) { state.refreshAuth(); });
    };
    m_services.hotkey->onHoldChange = [later] {
        later([](AppState& state) { state.hotkeyGrabChanged(); });
    };
    // Registers the binding read from the settings in the constructor; each press toggles
    // listening.
    registerHotkey(m_hotkeyBinding);
    m_platform.toggleListening->observe(
        [later] { later([](AppState& state) { state.toggleListening(); }); });
}

void AppState::registerHotkey(const QString& binding)
{
    m_services.hotkey->registerHotkey(binding, [self = QPointer<AppState>(this)] {
        if (self)
            self->toggleListening();
    });
}

void AppState::hotkeyGrabChanged()
{
    // A change in the hot key's grab also changes statusText, which can put the conflict sentence
    // in place of the idle messages.
    emit hotkeyHeldChanged();
    emit hotkeyConflictChanged();
    emit statusTextChanged();
}

QString AppState::setHotkey(const QString& binding)
{
    // An unusable binding is refused before anything is registered, and the refusal text goes back
    // to the caller.
    if (QString refusal = HotkeyBinding::refusal(binding); !refusal.isEmpty())
        return refusal;
    const QString previous = m_hotkeyBinding;
    // Read before re-registering, because registering the new binding changes what holdsKey
    // reports.
    const bool previousWorked = m_services.hotkey->holdsKey();
    registerHotkey(binding);
    // Example: "Alt+Space" works, and the requested "Ctrl+Alt+K" is taken elsewhere; "Alt+Space"
    // is registered again, the setting stays, and keptSentence is returned. If the previous key
    // did not work either, the new binding is kept and stored even though it is taken.
    if (m_services.hotkey->keyTaken() && previousWorked) {
        // A working shortcut is not given up for one that cannot work.
        registerHotkey(previous);
        hotkeyGrabChanged();
        return HotkeyBinding::keptSentence(binding, previous);
    }
    m_hotkeyBinding = binding;
    m_settings.setHotkey(binding);
    emit hotkeyTextChanged();
    hotkeyGrabChanged();
    // An empty string tells the caller the binding was accepted.
    return {};
}

QString AppState::hotkeyConflict() const
{
    return m_services.hotkey->keyTaken() ? HotkeyBinding::conflictSentence(m_hotkeyBinding)
                                         : QString();
}

QString AppState::statusText() const
{
    // The conflict sentence replaces only the idle texts, ready and sign-in-to-begin, so any other
    // status stays visible.
    if (m_services.hotkey->keyTaken() &&
        (m_statusText == StatusText::ready() || m_statusText == StatusText::signInToBegin()))
        return hotkeyConflict();
    return m_statusText;
}

void AppState::bootstrap()
{
    m_platform.notifications->requestAuthorization();
    m_services.auth->bootstrap();
    // Reads the auth state right after bootstrap, without waiting for an onAuthChange callback.
    refreshAuth();
    refreshSpeakerState();
    // Each tick posts the speaker check as a main-thread step instead of running it inside the
    // timer callback.
    m_speakerTimer = m_scheduler.every(speakerCheckInterval, [this] {
        onMainThread([](AppState& state) { state.refreshSpeakerState(); });
    });
}

QVariant AppState::billingVariant() const
{
    // An invalid QVariant stands for "no billing data yet".
    return m_billing ? QVariant::fromValue(*m_billing) : QVariant();
}

float AppState::orbActivity() const
{
    // Example: listening or speaking gives 1.0, the thinking status gives 0.6, and anything else
    // gives 0.
    if (m_isListening || m_isSpeaking)
        return 1.0f;
    if (m_statusText == StatusText::thinking())
        return 0.6f;
    return 0.0f;
}

void AppState::setThemePreference(ThemePreference preference)
{
    m_themePreference = preference;
    emit themePreferenceChanged();
    m_settings.setThemePreference(preference);
    updateResolvedScheme();
}

void AppState::setFormat(TypeFormat format)
{
    m_format = format;
    emit formatChanged();
    m_services.backend->send(ClientMessage::setFormat(format));
}

void AppState::setScreenVisionEnabled(bool enabled)
{
    m_screenVisionEnabled = enabled;
    emit screenVisionEnabledChanged();
    m_settings.setScreenVisionEnabled(enabled);
}

void AppState::setAutoListen(bool enabled)
{
    m_autoListen = enabled;
    emit autoListenChanged();
    m_settings.setAutoListen(enabled);
    // Turning auto-listen on may start listening at once; turning it off cancels the silence
    // timer, so a pending time-out cannot act after that.
    if (enabled)
        maybeAutoStartListening();
    else
        m_silenceTimer.cancel();
}

void AppState::assignSpeaking(bool speaking)
{
    m_isSpeaking = speaking;
    emit isSpeakingChanged();
    // orbActivity depends on m_isSpeaking, so it is signalled too.
    emit orbActivityChanged();
}

void AppState::setStatusText(QString text)
{
    m_statusText = std::move(text);
    // Only this setter advances m_statusVersion; setRoutineStatusText changes the text without it.
    // Neither one emits, so callers such as assignStatus send the signals.
    ++m_statusVersion;
}

void AppState::setRoutineStatusText(QString text)
{
    m_statusText = std::move(text);
}

void AppState::assignStatus(QString text)
{
    setStatusText(std::move(text));
    emit statusTextChanged();
    // orbActivity depends on whether the status is the thinking text.
    emit orbActivityChanged();
}

void AppState::assignInputLevel(float level)
{
    m_inputLevel = level;
    emit inputLevelChanged();
}

void AppState::assignOutputLevel(float level)
{
    m_outputLevel = level;
    emit outputLevelChanged();
}

void AppState::assignResolvedScheme(ColorScheme scheme)
{
    m_resolvedScheme = scheme;
    emit resolvedSchemeChanged();
}

void AppState::transcriptEdited()
{
    // Only signals the change; the transcript is not kept in this method.
    emit transcriptChanged();
}

} // namespace quillmark

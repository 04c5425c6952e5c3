#pragma once

#include "core/BackendConnectionState.h"
#include "core/DesktopShortcut.h"
#include "core/DeviceChoices.h"
#include "core/LoginStart.h"
#include "core/Permissions.h"
#include "core/PlatformPorts.h"
#include "core/Scheduler.h"
#include "core/ServiceContainer.h"
#include "core/ThemePreference.h"
#include "core/Transcript.h"
#include "wire/BillingInfo.h"
#include "wire/ServerMessage.h"
#include "wire/TypeFormat.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <chrono>
#include <optional>

namespace quillmark {

class AppSettings;

/// The conversation core: everything the interface shows, and the controller that turns gateway
/// events into state and desktop actions and runs listening turns.
///
/// Main thread only. The services' callbacks are moved onto the main thread through the
/// scheduler before they touch the state, in the order they arrive. Every published field
/// notifies on each assignment, also when the value does not change.
class AppState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        quillmark::BackendConnectionState connection READ connection NOTIFY connectionChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(QString userEmail READ userEmailText NOTIFY userEmailChanged)
    Q_PROPERTY(
        QList<quillmark::TranscriptEntry> transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(float inputLevel READ inputLevel NOTIFY inputLevelChanged)
    Q_PROPERTY(float outputLevel READ outputLevel NOTIFY outputLevelChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QVariant billing READ billingVariant NOTIFY billingChanged)
    Q_PROPERTY(bool speakerSilent READ speakerSilent NOTIFY speakerSilentChanged)
    Q_PROPERTY(quillmark::Appearance::ThemePreference themePreference READ themePreference WRITE
                   setThemePreference NOTIFY themePreferenceChanged)
    Q_PROPERTY(quillmark::Appearance::ColorScheme resolvedScheme READ resolvedScheme NOTIFY
                   resolvedSchemeChanged)
    Q_PROPERTY(
        quillmark::Typing::TypeFormat format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(bool screenVisionEnabled READ screenVisionEnabled WRITE setScreenVisionEnabled NOTIFY
                   screenVisionEnabledChanged)
    Q_PROPERTY(bool autoListen READ autoListen WRITE setAutoListen NOTIFY autoListenChanged)
    Q_PROPERTY(float orbActivity READ orbActivity NOTIFY orbActivityChanged)
    Q_PROPERTY(bool didOnboard READ didOnboard NOTIFY didOnboardChanged)
    Q_PROPERTY(quillmark::DeviceChoices* devices READ devices CONSTANT)
    Q_PROPERTY(quillmark::Permissions* permissions READ permissions CONSTANT)
    Q_PROPERTY(quillmark::LoginStart* loginStart READ loginStart CONSTANT)
    Q_PROPERTY(quillmark::DesktopShortcut* desktopShortcut READ desktopShortcut CONSTANT)
    Q_PROPERTY(QString hotkeyText READ hotkeyText NOTIFY hotkeyTextChanged)
    Q_PROPERTY(QString hotkeyConflict READ hotkeyConflict NOTIFY hotkeyConflictChanged)
    Q_PROPERTY(bool hotkeyHeld READ hotkeyHeld NOTIFY hotkeyHeldChanged)

public:
    /// Silence after speech that ends a turn.
    static constexpr std::chrono::milliseconds silenceTimeout{3000};
    /// How often an open turn checks for silence.
    static constexpr std::chrono::milliseconds silenceCheckInterval{250};
    /// Input level at or above which the user counts as speaking.
    static constexpr float voiceThreshold = 0.02f;
    /// How often the speaker is checked for being muted or silent.
    static constexpr std::chrono::milliseconds speakerCheckInterval{2500};
    /// Output volume at or below which the speaker counts as silent.
    static constexpr float silentVolume = 0.001f;

    static constexpr int turnSampleRate = 16000;
    static QString turnEncoding() { return QStringLiteral("pcm_s16le"); }
    static QString introductionText();
    static QString introductionLanguage() { return QStringLiteral("en-US"); }
    static constexpr double introductionRate = 0.96;

    /// Takes the services and facilities, loads the settings, wires every callback and registers
    /// the hot key. `settings` and `scheduler` must outlive the state.
    AppState(ServiceContainer services, PlatformPorts platform, AppSettings& settings,
             Scheduler& scheduler, QObject* parent = nullptr);
    ~AppState() override;

    // Published fields.
    const BackendConnectionState& connection() const { return m_connection; }
    bool isListening() const { return m_isListening; }
    bool isSpeaking() const { return m_isSpeaking; }
    bool isSignedIn() const { return m_isSignedIn; }
    const std::optional<QString>& userEmail() const { return m_userEmail; }
    QString userEmailText() const { return m_userEmail.value_or(QString()); }
    const QList<TranscriptEntry>& transcript() const { return m_transcript.rows(); }
    float inputLevel() const { return m_inputLevel; }
    float outputLevel() const { return m_outputLevel; }
    /// The status line. While another program holds the hot key, its conflict sentence stands in
    /// for a resting status ("Ready", "Sign in to begin"); a turn's status, an error or a failure
    /// shows over it, and the sentence is back once the status rests again.
    QString statusText() const;
    const std::optional<BillingInfo>& billing() const { return m_billing; }
    QVariant billingVariant() const;
    bool speakerSilent() const { return m_speakerSilent; }
    ThemePreference themePreference() const { return m_themePreference; }
    ColorScheme resolvedScheme() const { return m_resolvedScheme; }
    TypeFormat format() const { return m_format; }
    bool screenVisionEnabled() const { return m_screenVisionEnabled; }
    bool autoListen() const { return m_autoListen; }

    /// Drives the orb: 1 while listening or speaking, 0.6 while thinking, else 0.
    float orbActivity() const;

    /// Onboarding has been finished on this machine (stored in the settings).
    bool didOnboard() const;
    /// The microphone and speaker pickers.
    DeviceChoices* devices() { return &m_devices; }
    /// The desktop permissions as the settings and onboarding show them.
    Permissions* permissions() { return &m_permissions; }
    /// "Start at login", read from the user's autostart folder.
    LoginStart* loginStart() { return &m_loginStart; }
    /// The toggle bound in the desktop's own keyboard settings, where it offers them.
    DesktopShortcut* desktopShortcut() { return &m_desktopShortcut; }
    /// The key binding that toggles listening, as portable text ("Alt+Space").
    const QString& hotkeyText() const { return m_hotkeyBinding; }
    /// What to tell the user while another program holds the hot key; empty otherwise.
    QString hotkeyConflict() const;
    /// Makes `binding` (portable text) the hot key: grabbed at once and stored. Answers empty
    /// when it is the hot key now, or why not: a combination without Ctrl, Alt or Meta is
    /// refused; one that another program holds is refused too while the current binding works
    /// (that one stays), and kept (with its conflict shown) when the current one did not work
    /// either.
    Q_INVOKABLE QString setHotkey(const QString& binding);
    /// The global grab holds the hot key: the panel leaves the key to it.
    bool hotkeyHeld() const;

    // Setters with side effects; each runs on every assignment.
    /// Stores the choice in the settings and resolves the scheme.
    void setThemePreference(ThemePreference preference);
    /// Tells the gateway (not stored).
    void setFormat(TypeFormat format);
    /// Stores the choice in the settings.
    void setScreenVisionEnabled(bool enabled);
    /// Stores the choice; on, a turn may open at once; off, the open turn's silence check stops.
    void setAutoListen(bool enabled);

    /// Start-up after launch: notification permission, identity, sign-in state, speaker watch.
    Q_INVOKABLE void bootstrap();

    /// Opens a listening turn, or starts sign-in when signed out.
    Q_INVOKABLE void startListening();
    /// Closes the open turn.
    Q_INVOKABLE void stopListening();
    /// The hot key and the toggle request: closes the open turn or opens one.
    Q_INVOKABLE void toggleListening();
    /// Sends a typed chat message.
    Q_INVOKABLE void sendText(const QString& text);
    /// Opens a turn when hands-free mode and everything else allow it.
    Q_INVOKABLE void maybeAutoStartListening();
    /// Folds or unfolds a typed note.
    void toggleTypedNote(const QUuid& id);
    /// The same, by the row's id as text (as the transcript's list model gives it).
    Q_INVOKABLE void toggleTypedNote(const QString& id);
    /// Runs the interactive sign-in.
    Q_INVOKABLE void signIn();
    /// Speaks the introduction once per run while signed out.
    Q_INVOKABLE void playSignInIntroIfNeeded();
    /// Re-reads whether the output device is muted or silent.
    Q_INVOKABLE void refreshSpeakerState();
    /// The speaker warning's "Unmute": makes the output audible, then re-reads the speaker.
    Q_INVOKABLE void unmuteSpeaker();
    /// Closes the open turn, then signs out. A sign-out that fails is ignored: the user stays
    /// signed in. The view follows `isSignedIn`.
    Q_INVOKABLE void signOut();
    /// Whether the panel presents onboarding now (see `presentsOnboarding`).
    Q_INVOKABLE bool presentsOnboarding() const;
    /// Onboarding's last step: stores that it is done, then hands-free listening may start.
    Q_INVOKABLE void finishOnboarding();

signals:
    void connectionChanged();
    void isListeningChanged();
    void isSpeakingChanged();
    void isSignedInChanged();
    void userEmailChanged();
    void transcriptChanged();
    void inputLevelChanged();
    void outputLevelChanged();
    void statusTextChanged();
    void billingChanged();
    void speakerSilentChanged();
    void themePreferenceChanged();
    void resolvedSchemeChanged();
    void formatChanged();
    void screenVisionEnabledChanged();
    void autoListenChanged();
    void orbActivityChanged();
    void didOnboardChanged();
    void hotkeyHeldChanged();
    void hotkeyTextChanged();
    void hotkeyConflictChanged();

private:
    void wire();
    /// Grabs `binding` for the toggle, in place of the binding held before.
    void registerHotkey(const QString& binding);
    /// The hot key's grab may have changed: tells the views.
    void hotkeyGrabChanged();
    /// Runs `step` on the main thread after the work already queued, unless the state is gone.
    void onMainThread(std::function<void(AppState&)> step);

    void handle(const ServerMessage& message);
    void handleConnection(const BackendConnectionState& state);
    void upsertUserTranscript(const QString& text, bool isFinal);
    void upsertAssistant(const QString& text);
    /// Records a typed note and types its text; when that fails, the note and the status say so.
    void typeAndNote(const QString& text, TypeFormat format, const std::optional<QString>& label);
    /// Presses the keys; when that fails, the status says so.
    void pressKeys(const QList<KeyAction>& actions);
    /// Shows why a type or key request failed, unless the status has been set since it was made.
    void showDesktopActionFailure(quint64 statusWhenAsked, QString text);

    void openMicTurn(const QString& sessionId, TypeFormat format);
    void startSilenceTimer();
    void checkSilence();
    void updateInputLevel(float level);
    void microphoneLost(const Failure& failure);
    void bargeInIfSpeaking();

    void refreshAuth();
    void updateResolvedScheme();
    ColorScheme systemColorScheme() const;

    // Assignments that notify. Operations that change several published fields set them all
    // first and then notify, so that a subscriber never sees half of a change.
    void assignSpeaking(bool speaking);
    /// The connection that carried the open turn went down: the turn ends without end_audio.
    void endTurnWithTheLink();
    /// The reply whose end the gateway announced has played out: speaking ends.
    void speechPlayedOut();
    /// Sets the status line's text without announcing it; each setting is a new status, also of
    /// the same text.
    void setStatusText(QString text);
    /// Sets the status line's text to where things stand after a routine step (a reply that
    /// ended), not announced: not newer than a desktop action's failure that comes late.
    void setRoutineStatusText(QString text);
    void assignStatus(QString text);
    void assignInputLevel(float level);
    void assignOutputLevel(float level);
    void assignResolvedScheme(ColorScheme scheme);
    void transcriptEdited();

    ServiceContainer m_services;
    PlatformPorts m_platform;
    AppSettings& m_settings;
    Scheduler& m_scheduler;

    BackendConnectionState m_connection;
    bool m_isListening = false;
    /// A request to listen came while the stored session was still being read.
    bool m_listenAfterRestore = false;
    bool m_isSpeaking = false;
    bool m_speechEnding = false;   ///< speak_end came; the player still plays what it holds
    bool m_turnAwaitsLink = false; ///< the open turn's hello was sent with no link to take it
    TypeFormat m_turnFormat = TypeFormat::plaintext; ///< the open turn's format, for its hello
    bool m_isSignedIn = false;
    std::optional<QString> m_userEmail;
    Transcript m_transcript;
    float m_inputLevel = 0;
    float m_outputLevel = 0;
    QString m_statusText;
    /// Counts the status line's settings: an outcome that comes late shows only when nothing
    /// has set the status since its request was made.
    quint64 m_statusVersion = 0;
    std::optional<BillingInfo> m_billing;
    bool m_speakerSilent = false;
    ThemePreference m_themePreference = ThemePreference::system;
    ColorScheme m_resolvedScheme = ColorScheme::dark;
    TypeFormat m_format = TypeFormat::plaintext;
    bool m_screenVisionEnabled = false;
    bool m_autoListen = true;
    QString m_hotkeyBinding;

    Scheduler::TimePoint m_lastVoiceAt{};
    bool m_heardSpeechThisTurn = false;
    Timer m_silenceTimer;
    Timer m_speakerTimer;
    bool m_didPlaySignInIntro = false;
    QString m_sessionId;

    DeviceChoices m_devices;
    Permissions m_permissions;
    LoginStart m_loginStart;
    DesktopShortcut m_desktopShortcut;
};

} // namespace quillmark

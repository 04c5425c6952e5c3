// Construction, the setters' side effects, callback wiring and bootstrap.
#include "AppStateFixture.h"
#include "core/StatusText.h"

#include <QSignalSpy>

namespace quillmark::testing {
namespace {

// With nothing stored, construction takes the defaults and writes the theme, screen vision and
// hands-free values to the file.
TEST_F(AppStateTest, ConstructionWithEmptySettingsLoadsDefaultsAndWritesThemBack)
{
    AppState& s = make();
    EXPECT_EQ(s.themePreference(), ThemePreference::system);
    EXPECT_FALSE(s.screenVisionEnabled());
    EXPECT_TRUE(s.autoListen());
    EXPECT_EQ(s.format(), TypeFormat::plaintext);
    EXPECT_EQ(s.statusText(), StatusText::signInToBegin());
    EXPECT_EQ(s.connection(), BackendConnectionState::disconnected());
    EXPECT_FALSE(s.isListening());
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(s.userEmail().has_value());
    EXPECT_TRUE(s.transcript().isEmpty());
    EXPECT_FALSE(s.billing().has_value());
    EXPECT_EQ(s.resolvedScheme(), ColorScheme::light); // the desktop's, through the port

    settings.reset(); // flush, then read the file as another process would
    // Reading the INI file directly shows the booleans stored as the text "true" and "false".
    QSettings file(settingsPath, QSettings::IniFormat);
    EXPECT_EQ(file.value(SettingsKey::themePreference).toString(), QStringLiteral("system"));
    EXPECT_EQ(file.value(SettingsKey::screenVisionEnabled).toString(), QStringLiteral("false"));
    EXPECT_EQ(file.value(SettingsKey::autoListen).toString(), QStringLiteral("true"));
    state.reset();
}

TEST_F(AppStateTest, ConstructionLoadsStoredSettings)
{
    settings->setThemePreference(ThemePreference::dark);
    settings->setScreenVisionEnabled(true);
    settings->setAutoListen(false);
    AppState& s = make();
    EXPECT_EQ(s.themePreference(), ThemePreference::dark);
    EXPECT_EQ(s.resolvedScheme(), ColorScheme::dark);
    EXPECT_TRUE(s.screenVisionEnabled());
    EXPECT_FALSE(s.autoListen());
    EXPECT_TRUE(services.backend->sent.isEmpty()) << "construction tells the gateway nothing";
}

TEST_F(AppStateTest, SettersNotifyAndActOnEveryAssignmentEvenWithoutChange)
{
    AppState& s = make();
    QSignalSpy formatSpy(&s, &AppState::formatChanged);
    QSignalSpy themeSpy(&s, &AppState::themePreferenceChanged);
    QSignalSpy schemeSpy(&s, &AppState::resolvedSchemeChanged);

    s.setFormat(TypeFormat::plaintext);
    s.setFormat(TypeFormat::plaintext);
    EXPECT_EQ(formatSpy.count(), 2);
    // Two calls with the same format send two messages; the second is a setFormat for plaintext.
    ASSERT_EQ(services.backend->sent.size(), 2);
    EXPECT_EQ(services.backend->sent[1], ClientMessage::setFormat(TypeFormat::plaintext));

    // Choosing the system theme again, though it is already current, still emits both the
    // preference signal and the resolved-scheme signal once.
    s.setThemePreference(ThemePreference::system);
    EXPECT_EQ(themeSpy.count(), 1);
    EXPECT_EQ(schemeSpy.count(), 1);

    s.setFormat(TypeFormat::markdown);
    EXPECT_EQ(services.backend->sent.last(), ClientMessage::setFormat(TypeFormat::markdown));
    // The format goes to the gateway but is not written to settings, unlike the three values set
    // below.
    EXPECT_FALSE(settings->store().contains(QStringLiteral("format"))) << "format is not stored";

    s.setScreenVisionEnabled(true);
    s.setAutoListen(false);
    s.setThemePreference(ThemePreference::light);
    EXPECT_TRUE(settings->screenVisionEnabled());
    EXPECT_FALSE(settings->autoListen());
    EXPECT_EQ(settings->themePreference(), ThemePreference::light);
}

// The event and the two audio chunks are queued in arrival order and run only by runPending. They
// reach the speaker as begin with the 16000 sample rate, then 640 and 320 bytes.
TEST_F(AppStateTest, CallbacksReachTheStateInArrivalOrderOnTheMainThread)
{
    makeReady();
    services.backend->onEvent(
        ServerMessage::decode(R"({"type":"speak_start","sampleRate":16000})"));
    services.backend->onAudio(QByteArray(640, '\0'));
    services.backend->onAudio(QByteArray(320, '\0'));
    EXPECT_TRUE(services.log->isEmpty()) << "nothing runs inside the callback itself";
    scheduler.runPending();
    EXPECT_EQ(services.log->filter(QStringLiteral("tts.")),
              QStringList({QStringLiteral("tts.begin 16000"), QStringLiteral("tts.enqueue 640"),
                           QStringLiteral("tts.enqueue 320")}));
}

TEST_F(AppStateTest, FramesGoStraightToTheGatewayAndLevelsToTheState)
{
    AppState& s = makeReady();
    // A microphone frame goes to the gateway at once, without the scheduler running.
    services.audio->onFrame(QByteArray(3200, '\1'));
    EXPECT_EQ(*services.log, QStringList{QStringLiteral("backend.sendAudio 3200")});

    // The speaker's level is reported without running queued work; the following level() call runs
    // the queue, so both levels are in place for the checks.
    services.tts->onLevel(0.5f);
    level(0.25f);
    EXPECT_FLOAT_EQ(s.outputLevel(), 0.5f);
    EXPECT_FLOAT_EQ(s.inputLevel(), 0.25f);
}

// Everything below is reported after the state is destroyed, and neither the queued tasks nor the
// timers reach it.
TEST_F(AppStateTest, CallbacksAfterTheStateIsGoneDoNothing)
{
    makeReady();
    services.backend->onEvent(ServerMessage::decode(R"({"type":"speak_start"})"));
    state.reset(); // a task queued before the state went away
    services.backend->onEvent(ServerMessage::decode(R"({"type":"type","text":"x"})"));
    services.audio->onFrame(QByteArray(3200, '\0'));
    services.audio->onLevel(1.0f);
    services.tts->onLevel(1.0f);
    services.auth->report(false);
    services.hotkey->press();
    platform.toggleListening->post();
    platform.appearance->change(ColorScheme::dark);
    scheduler.runPending();
    // Advancing ten seconds gives any timer left behind the chance to fire.
    scheduler.advance(std::chrono::seconds(10));
    // Only what the state did as it went: giving up what the injector held.
    EXPECT_EQ(*services.log,
              QStringList{QStringLiteral("injector.cancelPending ") + TextInjecting::closingText()})
        << services.log->join(u',').toStdString();
}

// A hotkey press acts at once, while a toggle request waits for runPending. Each turn sends hello
// and then end_audio.
TEST_F(AppStateTest, HotkeyAndToggleRequestOpenAndCloseATurn)
{
    AppState& s = makeReady();
    services.hotkey->press();
    EXPECT_TRUE(s.isListening());
    services.hotkey->press();
    EXPECT_FALSE(s.isListening());

    platform.toggleListening->post();
    EXPECT_FALSE(s.isListening()) << "the request is delivered as a main-thread task";
    scheduler.runPending();
    EXPECT_TRUE(s.isListening());
    platform.toggleListening->post();
    scheduler.runPending();
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(sentTypes(), QStringList({QStringLiteral("hello"), QStringLiteral("end_audio"),
                                        QStringLiteral("hello"), QStringLiteral("end_audio")}));
}

// Signed out, a press asks the identity service for a sign-in and sends nothing to the gateway.
TEST_F(AppStateTest, HotkeyWhileSignedOutStartsSignIn)
{
    AppState& s = make();
    services.hotkey->press();
    scheduler.runPending();
    EXPECT_FALSE(s.isListening());
    EXPECT_EQ(services.auth->pendingSignIns.size(), 1u);
    EXPECT_TRUE(services.backend->sent.isEmpty());
}

// The first three log entries show the order: notification authorization, then the identity
// bootstrap, then the gateway connection.
TEST_F(AppStateTest, BootstrapStartsIdentitySignInStateAndTheSpeakerWatch)
{
    services.auth->signedIn = true;
    services.auth->email = QStringLiteral("ada@example.com");
    AppState& s = make();
    s.bootstrap();
    EXPECT_EQ(services.log->mid(0, 3),
              QStringList({QStringLiteral("notifications.requestAuthorization"),
                           QStringLiteral("auth.bootstrap"), QStringLiteral("backend.connect")}));
    EXPECT_TRUE(s.isSignedIn());
    EXPECT_EQ(s.userEmail(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(s.statusText(), StatusText::ready());

    // The watch notices a mute within one 2.5 s period, and not before.
    platform.audioDevices->muted = true;
    // The mute is set at time zero. At 2499 ms the watch has not looked again, and one more
    // millisecond reaches the 2.5 s period.
    scheduler.advance(std::chrono::milliseconds(2499));
    EXPECT_FALSE(s.speakerSilent());
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(s.speakerSilent());
}

} // namespace
} // namespace quillmark::testing

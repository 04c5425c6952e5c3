// What the views call: sign-out, unmute, onboarding, the device pickers and the permissions.
#include "AppStateFixture.h"
#include "core/DeviceChoices.h"
#include "core/Onboarding.h"
#include "core/Permissions.h"
#include "core/StatusText.h"

#include <QSignalSpy>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

// Opens a turn and clears the log, then signs out. Filtering the log down to the four calls of
// interest checks their relative order without depending on whatever else the state logs in
// between.
TEST_F(AppStateTest, SignOutStopsListeningFirstAndTheSignedOutStateSwitchesTheView)
{
    AppState& s = makeReady();
    s.startListening();
    scheduler.runPending();
    ASSERT_TRUE(s.isListening());
    services.log->clear();

    s.signOut();
    // Work queued on the manual scheduler runs only when the test calls this, so the checks below
    // see the state after the queued steps.
    scheduler.runPending();
    const QStringList order = services.log->filter(QRegularExpression(
        QStringLiteral("^(audio.stop|backend.send end_audio|auth.signOut|backend.disconnect)")));
    // The expected order: the microphone stops and end_audio goes out before auth.signOut, and the
    // link is dropped last. On failure the whole log is printed.
    EXPECT_EQ(order,
              QStringList({QStringLiteral("audio.stop"), QStringLiteral("backend.send end_audio"),
                           QStringLiteral("auth.signOut"), QStringLiteral("backend.disconnect")}))
        << services.log->join(u'|').toStdString();
    EXPECT_FALSE(s.isListening());
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_EQ(s.statusText(), StatusText::signInToBegin());
}

TEST_F(AppStateTest, AFailedSignOutIsIgnored)
{
    AppState& s = makeReady();
    // With signOutFailure set, the fake auth fails the request. The test expects no
    // isSignedInChanged emission and the ready status left in place.
    services.auth->signOutFailure = Failure{QStringLiteral("The keyring is locked.")};
    QSignalSpy signedIn(&s, &AppState::isSignedInChanged);
    s.signOut();
    scheduler.runPending();
    EXPECT_TRUE(services.log->contains(QStringLiteral("auth.signOut")));
    EXPECT_TRUE(s.isSignedIn()) << "the panel stays where it is";
    EXPECT_TRUE(signedIn.isEmpty());
    EXPECT_EQ(s.statusText(), StatusText::ready());
}

TEST_F(AppStateTest, UnmuteMakesTheOutputAudibleThenReadsTheSpeakerAgain)
{
    // Muted before the state is built, so that refreshSpeakerState reads the speaker as silent.
    platform.audioDevices->muted = true;
    AppState& s = makeReady();
    s.refreshSpeakerState();
    ASSERT_TRUE(s.speakerSilent());

    // The fake unmutes when asked, as the sound server would.
    QObject::connect(&s, &AppState::speakerSilentChanged,
                     [&] { services.log->append(QStringLiteral("speakerSilentChanged")); });
    // Cleared after the connect, so the log holds only what unmuteSpeaker causes. Because the
    // signal writes into the same log, the expected order shows that the speaker is re-read after
    // the ensure call.
    services.log->clear();
    s.unmuteSpeaker();
    EXPECT_EQ(*services.log, QStringList({QStringLiteral("devices.ensureCurrentOutputAudible"),
                                          QStringLiteral("speakerSilentChanged")}));
    EXPECT_FALSE(s.speakerSilent());
}

TEST_F(AppStateTest, FinishingOnboardingStoresItThenMayStartListening)
{
    // Hands-free is on but onboarding is not done. Signing in and connecting must not open a turn
    // until finishOnboarding.
    settings->setAutoListen(true);
    AppState& s = make();
    services.auth->report(true, QStringLiteral("ada@example.com"));
    connectionChanges(BackendConnectionState::connected());
    EXPECT_FALSE(s.didOnboard());
    EXPECT_TRUE(s.presentsOnboarding());
    EXPECT_FALSE(s.isListening()) << "hands-free waits for onboarding";

    QSignalSpy didOnboard(&s, &AppState::didOnboardChanged);
    s.finishOnboarding();
    EXPECT_TRUE(s.didOnboard());
    // Exactly one didOnboardChanged is emitted, and the flag is written through to the settings
    // file.
    EXPECT_EQ(didOnboard.size(), 1);
    EXPECT_TRUE(settings->didOnboard());
    EXPECT_TRUE(s.isListening()) << "hands-free starts once onboarding is done";
    EXPECT_FALSE(s.presentsOnboarding());
}

TEST(OnboardingRule, PresentedOnceSignedInUntilFinished)
{
    struct Case {
        bool isSignedIn, didOnboard, presents;
    };
    // The four rows cover every combination. Onboarding is presented only when the user is signed
    // in and not yet onboarded.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true},
                          Case{true, true, false}, Case{false, true, false}})
        EXPECT_EQ(presentsOnboarding(c.isSignedIn, c.didOnboard), c.presents)
            << c.isSignedIn << ' ' << c.didOnboard;
}

TEST(DeviceChoiceRule, AStaleChoiceGoesBackToTheDefaultOnlyWhenAsked)
{
    const QList<AudioDevice> devices{{1, QStringLiteral("usb-mic"), QStringLiteral("USB")},
                                     {2, QStringLiteral("builtin"), QStringLiteral("Built-in")}};
    struct Case {
        const char* stored;
        QList<AudioDevice> devices;
        bool resetStale;
        const char* kept;
    };
    // A present uid is kept, and a missing one resets to empty only when resetStale is true. An
    // empty device list keeps the stored uid even with resetStale, and an empty stored uid stays
    // empty. Matching is case-sensitive, so USB-MIC counts as stale.
    for (const Case& c :
         {Case{"usb-mic", devices, true, "usb-mic"}, Case{"gone", devices, true, ""},
          Case{"gone", devices, false, "gone"}, Case{"gone", {}, true, "gone"},
          Case{"", devices, true, ""}, Case{"USB-MIC", devices, true, ""}})
        EXPECT_EQ(keptDeviceUid(QString::fromUtf8(c.stored), c.devices, c.resetStale),
                  QString::fromUtf8(c.kept))
            << c.stored << ' ' << c.resetStale;
}

class DeviceChoicesTest : public AppStateTest {
public:
    // The fake devices are set in the constructor, before any test builds the state, so the first
    // refresh already sees two inputs and one output.
    DeviceChoicesTest()
    {
        platform.audioDevices->inputs = {{3, QStringLiteral("vmic"), QStringLiteral("Virtual")},
                                         {4, QStringLiteral("usb"), QStringLiteral("USB Mic")}};
        platform.audioDevices->outputs = {{7, QStringLiteral("spk"), QStringLiteral("Speaker")}};
    }
};

TEST_F(DeviceChoicesTest, ListsTheDevicesAndStoresAChoiceAtOnce)
{
    AppState& s = makeReady();
    DeviceChoices& devices = *s.devices();
    // The same DeviceChoices object is reachable as the devices property, which is how the QML
    // views find it.
    EXPECT_EQ(s.property("devices").value<DeviceChoices*>(), &devices);
    // With no stored input uid, the input choice reads as an empty string, which the views show as
    // the system default.
    devices.refresh(true);
    EXPECT_EQ(devices.inputDevices(),
              QVariantList({QVariantMap{{QStringLiteral("uid"), QStringLiteral("vmic")},
                                        {QStringLiteral("name"), QStringLiteral("Virtual")}},
                            QVariantMap{{QStringLiteral("uid"), QStringLiteral("usb")},
                                        {QStringLiteral("name"), QStringLiteral("USB Mic")}}}));
    EXPECT_EQ(devices.outputDevices().size(), 1);
    EXPECT_EQ(devices.inputUid(), QString()) << "System Default";

    // Writing through the meta-object property and calling the setter both store the choice in
    // settings at once, with no separate save step.
    ASSERT_TRUE(devices.setProperty("inputUid", QStringLiteral("usb")));
    EXPECT_EQ(settings->store().value(SettingsKey::inputDeviceUID), QStringLiteral("usb"));
    devices.setOutputUid(QStringLiteral("spk"));
    EXPECT_EQ(settings->store().value(SettingsKey::outputDeviceUID), QStringLiteral("spk"));
    devices.setInputUid(QString());
    EXPECT_EQ(settings->store().value(SettingsKey::inputDeviceUID), QString());
}

TEST_F(DeviceChoicesTest, SettingsResetAStaleChoiceAndOnboardingKeepsIt)
{
    settings->setInputDeviceUID(QStringLiteral("unplugged-mic"));
    settings->setOutputDeviceUID(QStringLiteral("spk"));
    AppState& s = makeReady();
    DeviceChoices& devices = *s.devices();

    // The onboarding path, refresh(false), keeps the unplugged choice in both the picker and the
    // settings file.
    devices.refresh(false);
    EXPECT_EQ(devices.inputUid(), QStringLiteral("unplugged-mic"));
    EXPECT_EQ(settings->inputDeviceUID(), QStringLiteral("unplugged-mic"));

    QSignalSpy inputChanged(&devices, &DeviceChoices::inputUidChanged);
    devices.refresh(true);
    EXPECT_EQ(devices.inputUid(), QString());
    EXPECT_EQ(settings->inputDeviceUID(), QString());
    // The reset writes an empty uid back rather than removing the key, and it emits
    // inputUidChanged.
    EXPECT_TRUE(settings->store().contains(SettingsKey::inputDeviceUID));
    EXPECT_FALSE(inputChanged.isEmpty());
    EXPECT_EQ(devices.outputUid(), QStringLiteral("spk")) << "a present device stays chosen";
}

class PermissionsTest : public AppStateTest {};

TEST_F(PermissionsTest, CheckReadsEveryPermissionWithoutAsking)
{
    // Screen permission is granted before the state is built. Accessibility and the microphone are
    // then withdrawn, to show that check() picks up changes made after construction.
    platform.screen->permitted = true;
    AppState& s = makeReady();
    Permissions& permissions = *s.permissions();
    EXPECT_EQ(s.property("permissions").value<Permissions*>(), &permissions);

    services.injector->accessibility = false;
    platform.audioDevices->hasInput = false;
    // check() only reads the current values. The log must not show the prompting accessibility
    // call.
    permissions.check();
    EXPECT_FALSE(permissions.accessibilityGranted());
    EXPECT_TRUE(permissions.screenCaptureGranted());
    EXPECT_FALSE(permissions.microphoneAvailable());
    EXPECT_EQ(permissions.microphoneText(), QStringLiteral("No microphone found"));
    EXPECT_FALSE(
        services.log->contains(QStringLiteral("injector.ensureAccessibilityPermission prompt")));

    // Once an input appears, the next check reports the microphone available and the text changes
    // to Automatic.
    platform.audioDevices->hasInput = true;
    permissions.check();
    EXPECT_TRUE(permissions.microphoneAvailable());
    EXPECT_EQ(permissions.microphoneText(), QStringLiteral("Automatic"));
}

TEST_F(PermissionsTest, AGrantIsReadAgainSixTenthsOfASecondLater)
{
    AppState& s = makeReady();
    Permissions& permissions = *s.permissions();
    services.injector->accessibility = false;
    permissions.check();
    services.log->clear();

    // The request prompts once and queues a re-read 600 ms later on the manual scheduler. At 599
    // ms the old value still shows, and the next 1 ms brings in the granted one.
    permissions.requestAccessibility();
    EXPECT_EQ(*services.log,
              QStringList{QStringLiteral("injector.ensureAccessibilityPermission prompt")});
    services.injector->accessibility = true; // the user answers
    scheduler.advance(599ms);
    EXPECT_FALSE(permissions.accessibilityGranted());
    scheduler.advance(1ms);
    EXPECT_TRUE(permissions.accessibilityGranted());

    // The grant is set after the request but before the re-read falls due, so the value seen is
    // the one current at re-read time.
    permissions.requestScreenCapture();
    platform.screen->permitted = true;
    scheduler.advance(599ms);
    EXPECT_FALSE(permissions.screenCaptureGranted());
    scheduler.advance(1ms);
    EXPECT_TRUE(permissions.screenCaptureGranted());

    // A re-check still due when the state goes is dropped with it.
    permissions.requestAccessibility();
    // Destroying the state with a re-read still queued, then advancing past its due time, must not
    // reach the destroyed Permissions. The test has no assertion and passes as long as this runs
    // through.
    state.reset();
    scheduler.advance(1s);
}

TEST_F(AppStateTest, TheHotkeyReadsAsOneKeyBinding)
{
    AppState& s = make();
    // The hotkey text is read through the property system, as the views read it.
    EXPECT_EQ(s.property("hotkeyText"), QStringLiteral("Alt+Space"));
}

} // namespace
} // namespace quillmark::testing

// The production assembly of the services, on the test machine's real sound server, X server
// and session bus.
#include "app/LiveServices.h"

#include "audio/AudioDevices.h"
#include "backend/BackendClient.h"
#include "backend/auth/AuthError.h"
#include "core/AppState.h"
#include "core/QtScheduler.h"
#include "core/StatusText.h"
#include "desktop/EspeakIntroSpeech.h"
#include "desktop/GnomeCustomKeybinding.h"
#include "desktop/portal/PortalAppearance.h"
#include "desktop/x11/X11GlobalHotkey.h"
#include "support/PulseServer.h"
#include "support/WaitFor.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

// Each test gets a fresh temporary folder for its settings file, so stored device choices do not
// carry over between tests.
class LiveServicesTest : public ::testing::Test {
public:
    QTemporaryDir folder;
    // Members are built in declaration order, so the folder exists before settings takes a path
    // inside it.
    AppSettings settings{folder.filePath(QStringLiteral("Quillmark.conf"))};
    QtScheduler scheduler;
};

TEST_F(LiveServicesTest, AssemblesTheRealServices)
{
    // Set before LiveServices is built; the backend client must report this address unchanged, as
    // checked below.
    settings.store().setValue(SettingsKey::backendURL,
                              QStringLiteral("ws://127.0.0.1:9/v1/stream"));
    LiveServices live(settings, scheduler);
    EXPECT_TRUE(live.audioProblem().isEmpty()) << live.audioProblem().toStdString();

    // dynamic_cast yields null when the service is of another type; the ASSERT stops the test
    // before it is used.
    auto* backend = dynamic_cast<BackendClient*>(live.services().backend.get());
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->endpoint(), QUrl(QStringLiteral("ws://127.0.0.1:9/v1/stream")));
    auto* devices = dynamic_cast<AudioDevices*>(live.platform().audioDevices.get());
    ASSERT_NE(devices, nullptr) << "the real devices replace the stand-in";
    EXPECT_TRUE(devices->hasDefaultInputDevice());
    EXPECT_TRUE(devices->currentOutputDeviceId().has_value());
    EXPECT_TRUE(live.platform().screen->hasPermission());
    EXPECT_TRUE(live.services().injector->ensureAccessibilityPermission(false))
        << "typing goes through XTEST";
    EXPECT_NE(dynamic_cast<EspeakIntroSpeech*>(live.platform().introSpeech.get()), nullptr);
    auto* appearance = dynamic_cast<PortalAppearance*>(live.platform().appearance.get());
    ASSERT_NE(appearance, nullptr) << "the desktop's appearance replaces the stand-in";
    // The test bus has no settings portal: light, once the call has failed.
    EXPECT_TRUE(waitFor([&] { return appearance->settled(); }));
    EXPECT_EQ(appearance->systemScheme(), ColorScheme::light);
    EXPECT_NE(dynamic_cast<GnomeCustomKeybinding*>(live.platform().desktopShortcut.get()), nullptr);

    // start returns a Failure when it cannot open the microphone, so an empty optional means it
    // opened; stop releases it again.
    EXPECT_FALSE(live.services().audio->start().has_value()) << "the microphone opens";
    live.services().audio->stop();

    // The test display's window manager leaves Alt+Space to the program (the conflict with its
    // default configuration is the hot key tests' own).
    auto* hotkey = dynamic_cast<X11GlobalHotkey*>(live.services().hotkey.get());
    ASSERT_NE(hotkey, nullptr) << "the X11 hot key replaces the stand-in";
    // AppState is built over the same services and platform as LiveServices.
    AppState state(live.services(), live.platform(), settings, scheduler);
    EXPECT_TRUE(hotkey->holdsKey());
    EXPECT_FALSE(hotkey->keyTaken());
    // With an empty settings file there is no session, so bootstrap leaves the status asking the
    // user to sign in.
    state.bootstrap();
    EXPECT_EQ(state.statusText(), StatusText::signInToBegin());
    EXPECT_FALSE(state.speakerSilent());

    // Without identity options (no identity.conf, no built-in client id) sign-in says why.
    state.signIn();
    // Sign-in fails asynchronously; the status is polled until it shows the failure prefix, then
    // compared whole.
    ASSERT_TRUE(waitFor([&] { return state.statusText().startsWith(u"Sign-in failed: "); }));
    EXPECT_EQ(state.statusText(), QStringLiteral("Sign-in failed: ") +
                                      failure(AuthError::googleProviderNotEnabled).description);
}

/// The uids a picker list offers.
QStringList uids(const QVariantList& pickerList)
{
    // Each picker entry is a map with a "uid" key; an entry without it gives an empty string.
    QStringList list;
    for (const QVariant& device : pickerList)
        list.append(device.toMap().value(QStringLiteral("uid")).toString());
    return list;
}

/// The names of the shared sound server's sinks or sources ("sinks", "sources"), in its order,
/// without the monitors of sinks.
QStringList serverNames(const QString& kind)
{
    QProcess pactl;
    // "pactl list short" prints one tab-separated line per device with its name in the second
    // column.
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), kind});
    // Waits up to 10 seconds, then reads whatever was printed.
    pactl.waitForFinished(10000);
    QStringList names;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        const QString name = QString::fromUtf8(line.split('\t').value(1));
        // A line without a second column, such as the empty one after the last newline, gives an
        // empty name and is skipped.
        if (!name.isEmpty() && !name.endsWith(u".monitor"))
            names.append(name);
    }
    return names;
}

TEST_F(LiveServicesTest, TheViewsSeeTheRealDevicesAndPermissions)
{
    LiveServices live(settings, scheduler);
    AppState state(live.services(), live.platform(), settings, scheduler);

    DeviceChoices& devices = *state.devices();
    // The true argument is the refresh a settings view makes; the lists must match the server's
    // devices in its order.
    devices.refresh(true);
    EXPECT_EQ(uids(devices.inputDevices()), serverNames(QStringLiteral("sources")));
    EXPECT_EQ(uids(devices.outputDevices()), serverNames(QStringLiteral("sinks")));
    // vmic and spk are the test machine's shared sound server devices.
    EXPECT_TRUE(uids(devices.inputDevices()).contains(QStringLiteral("vmic")));
    EXPECT_TRUE(uids(devices.outputDevices()).contains(QStringLiteral("spk")));

    Permissions& permissions = *state.permissions();
    permissions.check();
    EXPECT_TRUE(permissions.accessibilityGranted()) << "the test X server offers XTEST";
    EXPECT_TRUE(permissions.screenCaptureGranted());
    EXPECT_TRUE(permissions.microphoneAvailable());
    EXPECT_EQ(permissions.microphoneText(), Permissions::microphoneAutomaticText());
}

TEST_F(LiveServicesTest, AChosenMicrophoneThatIsUnpluggedIsResetBySettingsOnly)
{
    // A private sound server, so loading and killing devices leaves the shared one alone;
    // PULSE_SERVER points at it until the end of the test.
    PulseServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const QByteArray shared = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address().toUtf8());
    {
        LiveServices live(settings, scheduler);
        AppState state(live.services(), live.platform(), settings, scheduler);
        DeviceChoices& devices = *state.devices();

        // pactl prints the new module's index, which is what unload-module needs later.
        const QByteArray module =
            server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                          QStringLiteral("source_name=usbmic"), QStringLiteral("description=USB")});
        devices.refresh(true);
        ASSERT_TRUE(uids(devices.inputDevices()).contains(QStringLiteral("usbmic")));
        // Both choices are stored in the settings as well, which the checks below rely on.
        devices.setInputUid(QStringLiteral("usbmic"));
        devices.setOutputUid(QStringLiteral("spk"));

        // The microphone is unplugged.
        server.pactl({QStringLiteral("unload-module"), QString::fromUtf8(module)});
        // refresh(false), as during onboarding, keeps the vanished choice; refresh(true), as in
        // settings, clears it.
        devices.refresh(false);
        EXPECT_EQ(devices.inputUid(), QStringLiteral("usbmic")) << "onboarding keeps the choice";
        EXPECT_FALSE(uids(devices.inputDevices()).contains(QStringLiteral("usbmic")));

        devices.refresh(true);
        EXPECT_EQ(devices.inputUid(), QString());
        EXPECT_EQ(settings.inputDeviceUID(), QString()) << "the settings forget it too";
        EXPECT_EQ(devices.outputUid(), QStringLiteral("spk"));
        EXPECT_EQ(settings.outputDeviceUID(), QStringLiteral("spk"));

        // A sound server that goes away leaves empty lists, and its devices come back with it.
        server.kill();
        // The server's death is noticed asynchronously, so refresh is repeated until the lists
        // come back empty.
        ASSERT_TRUE(waitFor([&] {
            devices.refresh(false);
            return devices.inputDevices().isEmpty();
        }));
        state.permissions()->check();
        EXPECT_FALSE(state.permissions()->microphoneAvailable());
        EXPECT_EQ(state.permissions()->microphoneText(), QStringLiteral("No microphone found"));
        // Settings opened meanwhile learn nothing from the empty lists and keep the choice.
        devices.refresh(true);
        EXPECT_EQ(devices.outputUid(), QStringLiteral("spk"));
        EXPECT_EQ(settings.outputDeviceUID(), QStringLiteral("spk"));
        // Restarted at the same address; the devices reappear without rebuilding LiveServices.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(waitFor([&] {
            devices.refresh(false);
            return uids(devices.inputDevices()).contains(QStringLiteral("mic"));
        }));
        state.permissions()->check();
        EXPECT_TRUE(state.permissions()->microphoneAvailable());
        EXPECT_EQ(devices.outputUid(), QStringLiteral("spk"));
    }
    // Later tests use the shared server again.
    qputenv("PULSE_SERVER", shared);
}

TEST_F(LiveServicesTest, ASoundServerThatStartsLaterIsUsedOnceItIsThere)
{
    PulseServer server;
    const QByteArray shared = qgetenv("PULSE_SERVER");
    // The address is set before the server starts, so LiveServices is built with no sound server
    // running.
    qputenv("PULSE_SERVER", server.address().toUtf8());
    {
        LiveServices live(settings, scheduler);
        EXPECT_FALSE(live.audioProblem().isEmpty());
        EXPECT_FALSE(live.platform().audioDevices->hasDefaultInputDevice());
        const std::optional<Failure> failure = live.services().audio->start();
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->description.startsWith(QStringLiteral("No sound server is running")))
            << failure->description.toStdString();
        // Speech begun and queued with no server: 480 zero bytes is 10 ms of 16-bit mono samples
        // at 24000 Hz.
        live.services().tts->begin(24000);
        live.services().tts->enqueue(QByteArray(480, '\0')); // dropped, without a crash

        // The sound server starts after the application, as it may at login.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        // LiveServices connects in the background once the server appears; polled until the
        // default input shows up.
        ASSERT_TRUE(waitFor([&] { return live.platform().audioDevices->hasDefaultInputDevice(); }))
            << "connected in the background";
        EXPECT_FALSE(live.services().audio->start().has_value()) << "the microphone opens";
        live.services().audio->stop();
    }
    // Later tests use the shared server again.
    qputenv("PULSE_SERVER", shared);
}

} // namespace
} // namespace quillmark::testing

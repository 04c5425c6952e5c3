// The production assembly of the services, on the test machine's real sound server, X server
// and session bus.
#include "app/LiveServices.h"

#include "audio/AudioDevices.h"
#include "backend/BackendClient.h"
#include "backend/auth/AuthError.h"
#include "core/AppState.h"
#include "core/QtScheduler.h"
#include "core/StatusText.h"
#include "support/PulseServer.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

class LiveServicesTest : public ::testing::Test {
public:
    QTemporaryDir folder;
    AppSettings settings{folder.filePath(QStringLiteral("Quillmark.conf"))};
    QtScheduler scheduler;
};

TEST_F(LiveServicesTest, AssemblesTheRealServices)
{
    settings.store().setValue(SettingsKey::backendURL,
                              QStringLiteral("ws://127.0.0.1:9/v1/stream"));
    LiveServices live(settings, scheduler);
    EXPECT_TRUE(live.audioProblem().isEmpty()) << live.audioProblem().toStdString();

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

    EXPECT_FALSE(live.services().audio->start().has_value()) << "the microphone opens";
    live.services().audio->stop();

    AppState state(live.services(), live.platform(), settings, scheduler);
    state.bootstrap();
    EXPECT_EQ(state.statusText(), StatusText::signInToBegin());
    EXPECT_FALSE(state.speakerSilent());

    // Without identity options (no identity.conf, no built-in client id) sign-in says why.
    state.signIn();
    ASSERT_TRUE(waitFor([&] { return state.statusText().startsWith(u"Sign-in failed: "); }));
    EXPECT_EQ(state.statusText(), QStringLiteral("Sign-in failed: ") +
                                      failure(AuthError::googleProviderNotEnabled).description);
}

TEST_F(LiveServicesTest, ASoundServerThatStartsLaterIsUsedOnceItIsThere)
{
    PulseServer server;
    const QByteArray shared = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address().toUtf8());
    {
        LiveServices live(settings, scheduler);
        EXPECT_FALSE(live.audioProblem().isEmpty());
        EXPECT_FALSE(live.platform().audioDevices->hasDefaultInputDevice());
        const std::optional<Failure> failure = live.services().audio->start();
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->description.startsWith(QStringLiteral("No sound server is running")))
            << failure->description.toStdString();
        live.services().tts->begin(24000);
        live.services().tts->enqueue(QByteArray(480, '\0')); // dropped, without a crash

        // The sound server starts after the application, as it may at login.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(waitFor([&] { return live.platform().audioDevices->hasDefaultInputDevice(); }))
            << "connected in the background";
        EXPECT_FALSE(live.services().audio->start().has_value()) << "the microphone opens";
        live.services().audio->stop();
    }
    qputenv("PULSE_SERVER", shared);
}

} // namespace
} // namespace quillmark::testing

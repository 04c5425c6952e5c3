// What the device pickers rely on from the device lists, kept by the fake of the unit tests and
// by the real devices on a PulseAudio server of the test's own alike.
#include "audio/AudioDevices.h"
#include "audio/pulse/PulseAudioSystem.h"
#include "core/AppSettings.h"
#include "core/QtScheduler.h"
#include "support/FakePlatform.h"
#include "support/PulseServer.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace quillmark::testing {
namespace {

/// The fake, and how devices come and go on it.
struct FakeDeviceWorld {
    FakeAudioDevices devices{std::make_shared<QStringList>()};
    // Each device plugged in takes the next id. Ids are never compared, because listed() drops
    // them.
    quint32 nextId = 100;

    bool start() { return true; }
    AudioDeviceStatus& port() { return devices; }
    bool plugIn(AudioScope scope, const QString& uid, const QString& name)
    {
        (scope == AudioScope::input ? devices.inputs : devices.outputs)
            .append({nextId++, uid, name});
        return true;
    }
    bool unplug(AudioScope scope, const QString& uid)
    {
        auto& list = scope == AudioScope::input ? devices.inputs : devices.outputs;
        // This is true only when exactly one device had the uid; an unknown uid gives false.
        return list.removeIf([&](const AudioDevice& device) { return device.uid == uid; }) == 1;
    }
};

/// The real devices; a microphone is a null source, a speaker a null sink (whose monitor is a
/// source that records it, not a microphone).
struct RealDeviceWorld {
    // Members are destroyed in reverse order: the device list, system and context go before the
    // server declared first, and settings only after folder exists.
    PulseServer server;
    QtScheduler scheduler;
    QTemporaryDir folder;
    AppSettings settings{folder.filePath(QStringLiteral("Quillmark.conf"))};
    std::shared_ptr<PulseContext> pulse;
    std::unique_ptr<PulseAudioSystem> system;
    std::unique_ptr<AudioDevices> devices;
    QMap<QString, QString> modules;

    bool start()
    {
        if (!server.start())
            return false;
        QString error;
        pulse = PulseContext::connect(QStringLiteral("quillmark-tests"), scheduler, error,
                                      server.address());
        if (!pulse)
            return false;
        system = std::make_unique<PulseAudioSystem>(pulse);
        devices = std::make_unique<AudioDevices>(*system, settings);
        return true;
    }
    AudioDeviceStatus& port() { return *devices; }
    bool plugIn(AudioScope scope, const QString& uid, const QString& name)
    {
        // A microphone is a null source named by source_name, with its name from description=. A
        // speaker is a null sink, whose name has to be set as the sink property
        // device.description.
        const QStringList arguments =
            scope == AudioScope::input
                ? QStringList{QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                              QStringLiteral("source_name=") + uid,
                              QStringLiteral("description=") + name}
                : QStringList{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=") + uid,
                              QStringLiteral("sink_properties=device.description=") + name};
        // pactl load-module prints the new module's index. It is kept per uid so that unplug can
        // unload it, and empty output means loading failed.
        const QString module = QString::fromUtf8(server.pactl(arguments));
        modules.insert(uid, module);
        return !module.isEmpty();
    }
    bool unplug(AudioScope, const QString& uid)
    {
        // take() also forgets the uid. The result does not reflect whether pactl succeeded.
        server.pactl({QStringLiteral("unload-module"), modules.take(uid)});
        return true;
    }
};

// Every contract test runs once against each world listed in DeviceWorlds.
template <typename World> class DeviceListContract : public ::testing::Test {
public:
    // A world that fails to start fails the test before its body runs.
    void SetUp() override { ASSERT_TRUE(world.start()); }

    AudioDeviceStatus& port() { return world.port(); }
    /// A side's devices as (uid, name), without the server's momentary ids.
    QList<std::pair<QString, QString>> listed(AudioScope scope)
    {
        QList<std::pair<QString, QString>> list;
        for (const AudioDevice& device : port().devices(scope))
            list.append({device.uid, device.name});
        return list;
    }

    World world;
};

using DeviceWorlds = ::testing::Types<FakeDeviceWorld, RealDeviceWorld>;
TYPED_TEST_SUITE(DeviceListContract, DeviceWorlds);

TYPED_TEST(DeviceListContract, APluggedInDeviceIsListedOnItsSideAfterTheOthers)
{
    // The lists need not start empty, since the real server may already list devices, so
    // expectations are built from what is listed first.
    auto inputs = this->listed(AudioScope::input);
    auto outputs = this->listed(AudioScope::output);

    ASSERT_TRUE(
        this->world.plugIn(AudioScope::input, QStringLiteral("usbmic"), QStringLiteral("USB")));
    inputs.append({QStringLiteral("usbmic"), QStringLiteral("USB")});
    EXPECT_EQ(this->listed(AudioScope::input), inputs);
    EXPECT_EQ(this->listed(AudioScope::output), outputs);

    ASSERT_TRUE(this->world.plugIn(AudioScope::output, QStringLiteral("headset"),
                                   QStringLiteral("Headset")));
    outputs.append({QStringLiteral("headset"), QStringLiteral("Headset")});
    EXPECT_EQ(this->listed(AudioScope::output), outputs);
    // The null sink's monitor is a source, but it must not show up among the inputs.
    EXPECT_EQ(this->listed(AudioScope::input), inputs) << "a speaker is no microphone";
}

TYPED_TEST(DeviceListContract, AnUnpluggedDeviceIsNoLongerListed)
{
    const auto inputs = this->listed(AudioScope::input);
    ASSERT_TRUE(
        this->world.plugIn(AudioScope::input, QStringLiteral("usbmic"), QStringLiteral("USB")));
    ASSERT_TRUE(
        this->world.plugIn(AudioScope::input, QStringLiteral("dock"), QStringLiteral("Dock")));
    ASSERT_TRUE(this->world.unplug(AudioScope::input, QStringLiteral("usbmic")));
    auto expected = inputs;
    // usbmic is gone, and dock, plugged in after it, now ends the list.
    expected.append({QStringLiteral("dock"), QStringLiteral("Dock")});
    EXPECT_EQ(this->listed(AudioScope::input), expected);
}

} // namespace
} // namespace quillmark::testing

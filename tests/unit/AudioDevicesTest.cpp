/*
 * Checks how AudioDevices turns the fake sound server's source and sink lists, together with the
 * stored input and output choices, into usable device lists, the microphone to capture from and
 * the output to play on. It also checks the repairs AudioDevices makes to an output that is muted
 * or nearly silent. Each test gets a fresh fixture. The fixture's sources include one entry for
 * each exclusion rule, followed by usable microphones on several buses, with usb-mic and speakers
 * as the server defaults. Volume and mute repairs are observed through the writes the fake system
 * records.
 */
#include "audio/AudioDevices.h"

#include "core/AppSettings.h"
#include "support/FakeAudio.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

// A stereo endpoint at half volume whose description is the upper-cased name, so tests can tell
// name and description apart. Bus and form factor are the fields the built-in and Bluetooth cases
// vary.
AudioEndpoint endpoint(quint32 index, const char* name, const char* bus = "usb",
                       const char* formFactor = "")
{
    AudioEndpoint e;
    e.index = index;
    e.name = QString::fromLatin1(name);
    e.description = e.name.toUpper();
    e.channels = 2;
    e.bus = QString::fromLatin1(bus);
    e.formFactor = QString::fromLatin1(formFactor);
    e.volume = 0.5f;
    return e;
}

class AudioDevicesTest : public ::testing::Test {
public:
    AudioDevicesTest()
    {
        // Sources in server index order: a monitor, one with no channels and one with an empty
        // description, all of which must be filtered out. Then come four usable microphones on
        // Bluetooth, USB, internal and PCI buses.
        AudioEndpoint monitor = endpoint(0, "speakers.monitor", "pci");
        monitor.isMonitor = true;
        AudioEndpoint noChannels = endpoint(1, "dead", "usb");
        noChannels.channels = 0;
        AudioEndpoint noName = endpoint(2, "nameless");
        noName.description.clear();
        system.sourceList = {monitor,
                             noChannels,
                             noName,
                             endpoint(3, "headset", "bluetooth"),
                             endpoint(4, "usb-mic", "usb"),
                             endpoint(5, "laptop-mic", "", "internal"),
                             endpoint(6, "hda-mic", "pci")};
        system.sinkList = {endpoint(0, "speakers", "pci"), endpoint(1, "hdmi", "pci")};
        system.defaultSource = QStringLiteral("usb-mic");
        system.defaultSink = QStringLiteral("speakers");
    }

    QTemporaryDir folder;
    AppSettings settings{folder.filePath(QStringLiteral("s.conf"))};
    FakeAudioSystem system;
    AudioDevices devices{system, settings};
};

TEST_F(AudioDevicesTest, ListsUsableInputsAndOutputsInServerOrder)
{
    QStringList inputs;
    for (const AudioDevice& device : devices.devices(AudioScope::input))
        inputs.append(device.uid);
    EXPECT_EQ(inputs, QStringList({QStringLiteral("headset"), QStringLiteral("usb-mic"),
                                   QStringLiteral("laptop-mic"), QStringLiteral("hda-mic")}))
        << "monitors, devices without channels and nameless ones are left out";
    EXPECT_EQ(devices.devices(AudioScope::output).size(), 2);
    // A listed device keeps the server index as its id, uses the name as its uid and the
    // description as its label.
    EXPECT_EQ(devices.devices(AudioScope::input).first(),
              (AudioDevice{3, QStringLiteral("headset"), QStringLiteral("HEADSET")}));
    EXPECT_EQ(devices.builtInInputUID(), QStringLiteral("laptop-mic"));
    // An empty or unknown uid has no id. A known output name maps to its server index, 1 for hdmi.
    EXPECT_FALSE(devices.deviceId(QString(), AudioScope::input).has_value());
    EXPECT_FALSE(devices.deviceId(QStringLiteral("unplugged"), AudioScope::input).has_value());
    EXPECT_EQ(devices.deviceId(QStringLiteral("hdmi"), AudioScope::output), 1u);
}

TEST_F(AudioDevicesTest, CaptureSourceChoice)
{
    const struct {
        const char* stored;
        const char* defaultSource;
        bool hasBuiltIn;
        const char* expected; // "": no microphone to record
    } cases[] = {
        {"", "usb-mic", true, "usb-mic"},
        {"usb-mic", "hda-mic", true, "usb-mic"},
        {"headset", "usb-mic", true, "laptop-mic"}, // Bluetooth replaced
        {"", "headset", true, "laptop-mic"},        // a Bluetooth default too
        {"headset", "usb-mic", false, "headset"},   // unless nothing is built in
        {"unplugged", "headset", true, "headset"},  // unknown: default as it is
        {"", "speakers.monitor", true, ""},         // a monitor is no microphone
        {"unplugged", "speakers.monitor", true, ""},
        {"", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.defaultSource);
        settings.setInputDeviceUID(QString::fromLatin1(c.stored));
        system.defaultSource = QString::fromLatin1(c.defaultSource);
        // Removes every source that isBuiltIn accepts. The removal is never undone, so it also
        // holds for every case after this one.
        if (!c.hasBuiltIn) {
            std::erase_if(system.sourceList,
                          [&](const AudioEndpoint& e) { return devices.isBuiltIn(e); });
        }
        EXPECT_EQ(devices.captureSourceName(), QString::fromLatin1(c.expected));
    }
}

TEST_F(AudioDevicesTest, DefaultInputMustBeARealMicrophone)
{
    // The fixture default, usb-mic, is a listed microphone. A monitor default, or an empty one, is
    // not an input device.
    EXPECT_TRUE(devices.hasDefaultInputDevice());
    system.defaultSource = QStringLiteral("speakers.monitor");
    EXPECT_FALSE(devices.hasDefaultInputDevice());
    system.defaultSource.clear();
    EXPECT_FALSE(devices.hasDefaultInputDevice());
}

TEST_F(AudioDevicesTest, CurrentOutputIsTheStoredOneElseTheDefault)
{
    // With no stored output, the current output is the default sink, speakers, at index 0.
    EXPECT_EQ(devices.currentOutputDeviceId(), 0u);
    settings.setOutputDeviceUID(QStringLiteral("hdmi"));
    EXPECT_EQ(devices.currentOutputDeviceId(), 1u);
    EXPECT_EQ(devices.playbackSinkName(), QStringLiteral("hdmi"));
    // A stored output that is no longer listed falls back to the default's id, while
    // playbackSinkName becomes empty.
    settings.setOutputDeviceUID(QStringLiteral("unplugged"));
    EXPECT_EQ(devices.currentOutputDeviceId(), 0u);
    EXPECT_TRUE(devices.playbackSinkName().isEmpty());
    system.defaultSink.clear();
    EXPECT_FALSE(devices.currentOutputDeviceId().has_value());
    devices.ensureCurrentOutputAudible();
    EXPECT_TRUE(system.writes.isEmpty()) << "no output: nothing to repair";
}

TEST_F(AudioDevicesTest, MakingTheOutputAudible)
{
    // The near-silent threshold lies between 0.001 and 0.0011: a volume of 0.001 is raised to 0.4
    // and 0.0011 is left alone. A muted sink is unmuted first, and a sink whose volume is unknown
    // gets no volume write. Writes name the sink index, 0 here.
    const struct {
        bool muted;
        std::optional<float> volume;
        QStringList writes;
    } cases[] = {
        {false, 0.001f, {QStringLiteral("volume 0 0.4")}},
        {false, 0.0011f, {}},
        {true, 0.5f, {QStringLiteral("mute 0 0")}},
        {true, 0.0f, {QStringLiteral("mute 0 0"), QStringLiteral("volume 0 0.4")}},
        {false, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        system.writes.clear();
        system.sinkList[0].muted = c.muted;
        system.sinkList[0].volume = c.volume;
        // The readers return the sink's muted flag and volume as the server holds them, including
        // an absent volume.
        EXPECT_EQ(devices.isMuted(0), c.muted);
        EXPECT_EQ(devices.volume(0), c.volume);
        devices.ensureCurrentOutputAudible();
        EXPECT_EQ(system.writes, c.writes);
    }
}

} // namespace
} // namespace quillmark::testing

// The audio services when their sound server misbehaves: the last microphone unplugged, the
// server killed and started again, the server stopped so that it never answers. Each test runs
// a PulseAudio server of its own (a null sink "spk", a null source "mic").
#include "audio/AudioCapture.h"
#include "audio/AudioDevices.h"
#include "audio/TTSPlayer.h"
#include "audio/pulse/PulseAudioSystem.h"
#include "audio/pulse/PulseCaptureStream.h"
#include "audio/pulse/PulsePlaybackStream.h"
#include "core/AppSettings.h"
#include "core/QtScheduler.h"
#include "support/PulseServer.h"
#include "support/Tone.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <numbers>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// Counts the opens of the stream it passes everything on to.
class CountingCaptureStream final : public CaptureStream {
public:
    explicit CountingCaptureStream(CaptureStream& inner) : m_inner(inner)
    {
        m_inner.onDevicesChanged = [this] {
            ++deviceEvents;
            if (onDevicesChanged)
                onDevicesChanged();
        };
        m_inner.onStreamFailed = [this] {
            if (onStreamFailed)
                onStreamFailed();
        };
        m_inner.onServerStillAway = [this] {
            if (onServerStillAway)
                onServerStillAway();
        };
    }
    std::variant<Format, AudioCaptureError, Failure> open(const QString& source) override
    {
        ++opens;
        auto answer = m_inner.open(source);
        if (std::holds_alternative<AudioCaptureError>(answer))
            ++refusals;
        return answer;
    }
    void start(AudioHandler onAudio) override { m_inner.start(std::move(onAudio)); }
    void close() override { m_inner.close(); }
    void setAwaitingServer(bool awaiting) override { m_inner.setAwaitingServer(awaiting); }

    int opens = 0;
    int refusals = 0; ///< opens the sound server answered with a capture error
    int deviceEvents = 0;

private:
    CaptureStream& m_inner;
};

class SoundServerFaultsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        QString error;
        pulse = PulseContext::connect(QStringLiteral("quillmark-tests"), scheduler, error,
                                      server.address());
        ASSERT_TRUE(pulse) << error.toStdString();
        system = std::make_unique<PulseAudioSystem>(pulse);
        devices = std::make_unique<AudioDevices>(*system, settings);
        captureStream = std::make_unique<PulseCaptureStream>(pulse, scheduler);
        counting = std::make_unique<CountingCaptureStream>(*captureStream);
        capture = std::make_unique<AudioCapture>(*counting, *devices, scheduler);
        capture->onFrame = [this](const QByteArray&) { ++frames; };
        capture->onFailure = [this](const Failure& failure) { failures.append(failure); };
    }

    bool connected()
    {
        PulseContext::Lock lock(*pulse);
        return pulse->isReady();
    }

    PulseServer server;
    QTemporaryDir folder;
    AppSettings settings{folder.filePath(QStringLiteral("s.conf"))};
    QtScheduler scheduler;
    std::shared_ptr<PulseContext> pulse;
    std::unique_ptr<PulseAudioSystem> system;
    std::unique_ptr<AudioDevices> devices;
    std::unique_ptr<PulseCaptureStream> captureStream;
    std::unique_ptr<CountingCaptureStream> counting;
    std::unique_ptr<AudioCapture> capture;
    int frames = 0;
    QList<Failure> failures;
};

TEST_F(SoundServerFaultsTest, TheLastMicrophoneUnpluggedEndsCaptureWithoutALoop)
{
    ASSERT_FALSE(capture->start().has_value());
    EXPECT_EQ(capture->activeSource(), QStringLiteral("mic"));
    ASSERT_TRUE(waitFor([&] { return frames > 0; }));

    server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-source")});
    ASSERT_TRUE(waitFor([&] { return !capture->isCapturing(); }, 5s));
    EXPECT_EQ(server.pactl({QStringLiteral("get-default-source")}), "spk.monitor")
        << "the server made the speaker's monitor its default";
    EXPECT_EQ(failures, QList<Failure>{failure(AudioCaptureError::noInputAvailable)});
    EXPECT_LE(counting->opens, 2);

    // Nothing keeps reopening afterwards: a device event that comes later, after all those
    // that capture's own opens caused, finds it quiet. And a new start says why it cannot.
    const int opens = counting->opens;
    const int events = counting->deviceEvents;
    server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=other")});
    ASSERT_TRUE(waitFor([&] { return counting->deviceEvents > events; }));
    EXPECT_EQ(counting->opens, opens);
    EXPECT_EQ(capture->start(),
              std::optional<Failure>(failure(AudioCaptureError::noInputAvailable)));
    EXPECT_FALSE(capture->isCapturing());
}

TEST_F(SoundServerFaultsTest, CaptureAndPlaybackWorkAgainAfterTheServerRestarts)
{
    PulsePlaybackStream playbackStream(pulse);
    TTSPlayer player(playbackStream, scheduler, devices->playbackSinkName());
    float loudest = 0;
    player.onLevel = [&](float level) { loudest = std::max(loudest, level); };

    ASSERT_FALSE(capture->start().has_value());
    ASSERT_TRUE(waitFor([&] { return frames > 0; }));
    player.begin(24000);
    player.enqueue(tone(2.0));
    player.enqueue(tone(2.0));

    server.kill();
    ASSERT_TRUE(waitFor([&] { return !connected(); }));
    player.enqueue(tone(0.5)); // while the server is away
    player.endUtterance();
    EXPECT_TRUE(waitFor([&] { return !player.isPlaying(); }, 5s))
        << "what the server took with it is counted as done";
    EXPECT_EQ(player.buffersInFlight(), 0);
    EXPECT_TRUE(capture->isCapturing()) << "the turn waits for the server to come back";

    ASSERT_TRUE(server.start()) << server.log().toStdString();
    frames = 0;
    ASSERT_TRUE(waitFor([&] { return frames > 0; }, 10s)) << "capture resumed by itself";
    EXPECT_TRUE(capture->isCapturing());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(capture->activeSource(), QStringLiteral("mic"));

    // The next utterance plays, on the stream made again at the same rate.
    loudest = 0;
    player.begin(24000);
    player.enqueue(tone(0.5));
    player.endUtterance();
    EXPECT_TRUE(waitFor([&] { return !player.isPlaying(); }, 10s));
    EXPECT_GT(loudest, 0.5f) << "it was heard, not dropped";

    // And the next turn opens the microphone as usual.
    capture->stop();
    ASSERT_FALSE(capture->start().has_value());
    frames = 0;
    EXPECT_TRUE(waitFor([&] { return frames > 0; }));
    capture->stop();
}

TEST_F(SoundServerFaultsTest, CaptureResumesOnAMicrophoneThatComesAfterItsServer)
{
    ASSERT_FALSE(capture->start().has_value());
    ASSERT_TRUE(waitFor([&] { return frames > 0; }));
    server.kill();
    ASSERT_TRUE(waitFor([&] { return !connected(); }));

    // The server takes connections before it has made its microphone (as PipeWire does).
    ASSERT_TRUE(server.startWithoutMicrophone()) << server.log().toStdString();
    ASSERT_TRUE(waitFor([&] { return counting->refusals > 0; }))
        << "capture is connected again and has found no microphone";
    EXPECT_TRUE(capture->isCapturing()) << "the microphone may follow its server";

    server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                  QStringLiteral("source_name=mic"), QStringLiteral("rate=48000")});
    frames = 0;
    ASSERT_TRUE(waitFor([&] { return frames > 0; })) << "capture resumed on it";
    EXPECT_TRUE(capture->isCapturing());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(capture->activeSource(), QStringLiteral("mic"));
}

TEST_F(SoundServerFaultsTest, CaptureEndsWhenTheServerDoesNotComeBack)
{
    ASSERT_FALSE(capture->start().has_value());
    ASSERT_TRUE(waitFor([&] { return frames > 0; }));
    server.kill();
    EXPECT_TRUE(
        waitFor([&] { return !capture->isCapturing(); }, AudioCapture::serverWaitLimit + 5s));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].description, QStringLiteral("No sound server is running."));
}

TEST_F(SoundServerFaultsTest, AServerThatStopsAnsweringDoesNotHangTheCaller)
{
    PulsePlaybackStream playbackStream(pulse);
    capture->stop();
    server.freeze();
    auto calls = std::async(std::launch::async, [&] {
        const bool anySources = !system->sources().empty();
        const auto opened = captureStream->open(QStringLiteral("mic"));
        const bool configured = playbackStream.configure(24000, QString());
        return !anySources && std::holds_alternative<Failure>(opened) && !configured;
    });
    const bool returned = calls.wait_for(15s) == std::future_status::ready;
    server.thaw();
    ASSERT_TRUE(returned) << "the calls waited for a server that does not answer";
    EXPECT_TRUE(calls.get()) << "each said that the server was not there";

    // Once the server answers again, the connection is made again.
    EXPECT_TRUE(waitFor([&] { return connected(); }, 20s));
    EXPECT_EQ(devices->defaultDeviceUID(AudioScope::input), QStringLiteral("mic"));
    EXPECT_TRUE(playbackStream.configure(24000, QString()));
}

TEST_F(SoundServerFaultsTest, AStoppedServerPlaysNothingAndCountsAsGone)
{
    // A server stopped in the middle of speech plays nothing from then on: nothing more is
    // reported played. Once it has left the stream's questions unanswered for the answer
    // time-out, it counts as gone: everything queued is dropped, and playback works again when
    // it goes on.
    PulsePlaybackStream stream(pulse);
    std::atomic<int> played = 0;
    std::atomic<int> dropped = 0;
    std::atomic<quint64> lastPlayed = 0;
    stream.setCallbacks({[&](quint64 id) {
                             ++played;
                             lastPlayed = id;
                         },
                         [&](quint64) { ++dropped; },
                         {}});
    ASSERT_TRUE(stream.configure(24000, QString()));
    constexpr int buffers = 100; // 10 s
    const std::vector<float> buffer = TTSPlayer::samplesFrom(tone(0.1));
    for (quint64 id = 1; id <= buffers; ++id)
        stream.write(buffer, id);
    stream.play();
    ASSERT_TRUE(waitFor([&] { return played >= 3; })) << "it plays";

    server.freeze();
    const int playedBefore = played;
    EXPECT_TRUE(waitFor([&] { return played + dropped == buffers; }))
        << "what the stopped server holds is dropped";
    // An answer the server sent just before it stopped may still report a buffer.
    EXPECT_LE(played, playedBefore + 1) << "reported played while the server was stopped";
    server.thaw();

    ASSERT_TRUE(waitFor([&] { return connected(); }));
    stream.write(buffer, buffers + 1);
    stream.play();
    EXPECT_TRUE(waitFor([&] { return lastPlayed == buffers + 1; })) << "it plays again";
}

TEST_F(SoundServerFaultsTest, NoCallbackRunsOnceTheyAreReplaced)
{
    // The player's callbacks go when the player goes; one that is running then must have
    // finished by the time the player is gone.
    PulsePlaybackStream stream(pulse);
    ASSERT_TRUE(stream.configure(24000, QString()));
    std::atomic<bool> inCallback = false;
    std::atomic<bool> finished = false;
    stream.setCallbacks({[&](quint64) {
                             inCallback = true;
                             // A slow callback: long enough for the caller to get ahead.
                             const auto until = std::chrono::steady_clock::now() + 300ms;
                             while (std::chrono::steady_clock::now() < until) {
                             }
                             finished = true;
                         },
                         {},
                         {}});
    stream.write(std::vector<float>(240, 0.1f), 1);
    stream.play();
    ASSERT_TRUE(waitFor([&] { return inCallback.load(); }));
    stream.setCallbacks({});
    EXPECT_TRUE(finished) << "setCallbacks returned while the old callback still ran";
}

} // namespace
} // namespace quillmark::testing

// The audio services against the private PulseAudio server that scripts/test starts: a null sink
// "spk" as the speaker and a virtual microphone "vmic" fed by playing into the sink "micfeed".
#include "audio/AudioCapture.h"
#include "audio/AudioDevices.h"
#include "audio/TTSPlayer.h"
#include "audio/pulse/PulseAudioSystem.h"
#include "audio/pulse/PulseCaptureStream.h"
#include "audio/pulse/PulsePlaybackStream.h"
#include "core/AppSettings.h"
#include "core/QtScheduler.h"
#include "support/Tone.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <numbers>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// Runs a command to its end; returns its standard output.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ' ' << arguments.join(u' ').toStdString() << ": "
        << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

class PulseAudioTest : public ::testing::Test {
public:
    void SetUp() override
    {
        QString error;
        pulse = PulseContext::connect(QStringLiteral("quillmark-tests"), scheduler, error);
        ASSERT_TRUE(pulse) << "these tests need the PulseAudio server that scripts/test starts: "
                           << error.toStdString();
        system = std::make_unique<PulseAudioSystem>(pulse);
        devices = std::make_unique<AudioDevices>(*system, settings);
    }

    /// A second virtual microphone, "NAME", fed through the null sink "NAME-feed".
    void addMicrophone(const QString& name)
    {
        modules.append(
            run(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=%1-feed").arg(name), QStringLiteral("rate=48000")})
                .trimmed());
        modules.append(run(QStringLiteral("pactl"),
                           {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                            QStringLiteral("master=%1-feed.monitor").arg(name),
                            QStringLiteral("source_name=%1").arg(name),
                            QStringLiteral("source_properties=device.description=%1").arg(name)})
                           .trimmed());
    }

    void TearDown() override
    {
        for (auto it = modules.rbegin(); it != modules.rend(); ++it)
            run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QString::fromUtf8(*it)});
        if (pulse)
            run(QStringLiteral("pactl"),
                {QStringLiteral("set-default-source"), QStringLiteral("vmic")});
    }

    /// Speech from espeak-ng, as a WAV file.
    QString speech(const QString& text)
    {
        const QString path = folder.filePath(QStringLiteral("speech.wav"));
        run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
        return path;
    }

    QTemporaryDir folder;
    AppSettings settings{folder.filePath(QStringLiteral("s.conf"))};
    QtScheduler scheduler;
    std::shared_ptr<PulseContext> pulse;
    std::unique_ptr<PulseAudioSystem> system;
    std::unique_ptr<AudioDevices> devices;
    QList<QByteArray> modules;
};

TEST_F(PulseAudioTest, DevicesDefaultsMuteAndVolume)
{
    EXPECT_EQ(devices->defaultDeviceUID(AudioScope::input), QStringLiteral("vmic"));
    EXPECT_EQ(devices->defaultDeviceUID(AudioScope::output), QStringLiteral("spk"));
    EXPECT_TRUE(devices->hasDefaultInputDevice());
    QStringList inputs;
    for (const AudioDevice& device : devices->devices(AudioScope::input))
        inputs.append(device.uid);
    EXPECT_EQ(inputs, QStringList{QStringLiteral("vmic")}) << "monitors are not microphones";

    const std::optional<quint32> speaker = devices->currentOutputDeviceId();
    ASSERT_TRUE(speaker.has_value());
    system->setSinkMute(*speaker, true);
    system->setSinkVolume(*speaker, 0.0005f);
    EXPECT_TRUE(devices->isMuted(*speaker));
    EXPECT_NEAR(devices->volume(*speaker).value_or(-1), 0.0005f, 0.0002f);
    EXPECT_TRUE(
        run(QStringLiteral("pactl"), {QStringLiteral("get-sink-mute"), QStringLiteral("spk")})
            .contains("yes"));

    devices->ensureCurrentOutputAudible();
    EXPECT_FALSE(devices->isMuted(*speaker));
    EXPECT_NEAR(devices->volume(*speaker).value_or(-1), 0.4f, 0.001f);
    system->setSinkVolume(*speaker, 1.0f);
}

TEST_F(PulseAudioTest, CapturesSpeechThroughTheRealPath)
{
    PulseCaptureStream stream(pulse, scheduler);
    AudioCapture capture(stream, *devices, scheduler);
    QByteArray audio;
    float loudest = 0;
    capture.onFrame = [&](const QByteArray& frame) { audio += frame; };
    capture.onLevel = [&](float level) { loudest = std::max(loudest, level); };
    ASSERT_FALSE(capture.start().has_value());
    EXPECT_EQ(capture.activeSource(), QStringLiteral("vmic"));

    // The virtual microphone starts slowly: speak only once it delivers.
    ASSERT_TRUE(waitFor([&] { return audio.size() >= 3200; }));
    const float quiet = loudest;
    const QString wav = speech(QStringLiteral("type hello world into the editor"));
    run(QStringLiteral("paplay"), {QStringLiteral("--device=micfeed"), wav});
    waitFor([] { return false; }, 300ms);
    capture.stop();

    EXPECT_LT(quiet, 0.01f);
    EXPECT_GT(loudest, 0.05f) << "the speech was heard";
    EXPECT_EQ(audio.size() % 3200, 0) << "whole frames only";
    // At least the speech's length in frames (espeak speaks this in well over a second).
    EXPECT_GE(audio.size() / 3200, 10);
}

TEST_F(PulseAudioTest, FollowsADefaultSourceChangeAndAVanishingSource)
{
    addMicrophone(QStringLiteral("vmic2"));
    PulseCaptureStream stream(pulse, scheduler);
    AudioCapture capture(stream, *devices, scheduler);
    int frames = 0;
    capture.onFrame = [&](const QByteArray&) { ++frames; };
    ASSERT_FALSE(capture.start().has_value());
    EXPECT_EQ(capture.activeSource(), QStringLiteral("vmic"));

    run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("vmic2")});
    ASSERT_TRUE(waitFor([&] { return capture.activeSource() == u"vmic2"; }));
    EXPECT_TRUE(capture.isCapturing());

    // The source in use disappears: capture goes on, back on the default.
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("vmic")});
    ASSERT_TRUE(waitFor([&] { return capture.activeSource() == u"vmic"; }));
    settings.setInputDeviceUID(QStringLiteral("vmic2"));
    stream.onDevicesChanged();
    ASSERT_EQ(capture.activeSource(), QStringLiteral("vmic2"));
    run(QStringLiteral("pactl"),
        {QStringLiteral("unload-module"), QString::fromUtf8(modules.takeLast())});
    ASSERT_TRUE(waitFor([&] { return capture.activeSource() == u"vmic"; }));
    EXPECT_TRUE(capture.isCapturing());
    frames = 0;
    EXPECT_TRUE(waitFor([&] { return frames > 0; })) << "and frames still come";
    capture.stop();
}

TEST_F(PulseAudioTest, AnUnknownStoredMicrophoneFallsBackToTheDefault)
{
    settings.setInputDeviceUID(QStringLiteral("no-such-microphone"));
    PulseCaptureStream stream(pulse, scheduler);
    AudioCapture capture(stream, *devices, scheduler);
    ASSERT_FALSE(capture.start().has_value());
    EXPECT_EQ(capture.activeSource(), QStringLiteral("vmic"));
    capture.stop();
}

/// Records what the speaker plays, from its monitor.
class SpeakerRecording {
public:
    explicit SpeakerRecording(std::shared_ptr<PulseContext> pulse)
        : m_stream(std::move(pulse), m_scheduler)
    {
        const auto format = m_stream.open(QStringLiteral("spk.monitor"));
        const auto* opened = std::get_if<CaptureStream::Format>(&format);
        EXPECT_TRUE(opened != nullptr);
        const int channels = opened ? opened->channels : 1;
        m_blockFrames = opened ? qsizetype(opened->sampleRate / 100) : 480;
        m_stream.start([this, channels](const float* samples, qsizetype frames) {
            std::lock_guard lock(m_mutex);
            for (qsizetype i = 0; i < frames; ++i) {
                const float s = samples[i * channels];
                m_sum += double(s) * s;
                if (++m_inBlock == m_blockFrames) {
                    m_loudBlocks += std::sqrt(m_sum / double(m_blockFrames)) > 0.05 ? 1 : 0;
                    ++m_blocks;
                    m_sum = 0;
                    m_inBlock = 0;
                }
            }
        });
        // A null sink's monitor starts slowly: wait until it delivers.
        waitFor([this] { return blocks() > 10; }, 10s);
    }
    ~SpeakerRecording() { m_stream.close(); }

    qsizetype blocks()
    {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }
    /// The seconds in which the speaker was audibly playing.
    double audibleSeconds()
    {
        std::lock_guard lock(m_mutex);
        return double(m_loudBlocks) * 0.01;
    }

private:
    QtScheduler m_scheduler;
    PulseCaptureStream m_stream;
    std::mutex m_mutex;
    qsizetype m_blockFrames = 480;
    qsizetype m_inBlock = 0;
    double m_sum = 0;
    qsizetype m_blocks = 0;
    qsizetype m_loudBlocks = 0;
};

TEST_F(PulseAudioTest, PlaysSpeechToTheSpeakerAndDrains)
{
    PulsePlaybackStream stream(pulse);
    TTSPlayer player(stream, scheduler, devices->playbackSinkName());
    float loudest = 0;
    player.onLevel = [&](float level) { loudest = std::max(loudest, level); };
    SpeakerRecording recording(pulse);

    const QByteArray audio = tone(1.0);
    player.begin(24000);
    // Chunks of odd sizes, as gateway messages may split samples.
    for (qsizetype at = 0; at < audio.size(); at += 4801)
        player.enqueue(audio.mid(at, 4801));
    player.endUtterance();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }, 10s)) << "the utterance drains";
    EXPECT_GT(loudest, 0.5f) << "the meter followed the samples played";
    waitFor([] { return false; }, 200ms);
    EXPECT_NEAR(recording.audibleSeconds(), 1.0, 0.15) << "the whole tone, once";
}

TEST_F(PulseAudioTest, SpeechSentAtOnceBeyondTheServersBufferIsPlayedWhole)
{
    // Gateways send a whole reply at once, far faster than it plays: here more than the server
    // holds for a stream (4 MiB, about 44 s at 24 kHz; at 96 kHz about 11 s, which keeps the
    // test short).
    constexpr int rate = 96000;
    constexpr double seconds = 12;
    PulsePlaybackStream stream(pulse);
    SpeakerRecording recording(pulse);
    struct Report {
        quint64 id;
        bool played;
        quint64 confirmed; ///< the position the server had confirmed as played by then
    };
    std::vector<Report> reports; // the callbacks run with the loop's lock held
    const auto reporter = [&](bool played) {
        return [&, played](quint64 id) {
            reports.push_back({id, played, stream.playedPosition()});
        };
    };
    stream.setCallbacks({reporter(true), reporter(false), {}});
    ASSERT_TRUE(stream.configure(rate, QString()));

    const std::vector<float> chunk = TTSPlayer::samplesFrom(tone(0.1, rate));
    const auto chunks = quint64(seconds * 10);
    for (quint64 id = 1; id <= chunks; ++id)
        stream.write(chunk, id);
    stream.play();
    const auto reported = [&] {
        PulseContext::Lock lock(*pulse);
        return reports.size();
    };
    ASSERT_TRUE(waitFor([&] { return reported() == chunks; }, 60s));
    // The monitor runs a little behind the speaker.
    waitFor([&] { return recording.audibleSeconds() >= seconds - 0.1; }, 5s);

    stream.setCallbacks({});
    PulseContext::Lock lock(*pulse);
    for (quint64 i = 0; i < chunks; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].id, i + 1) << "in order";
        EXPECT_TRUE(reports[i].played);
        EXPECT_GE(reports[i].confirmed, (i + 1) * chunk.size())
            << "reported before the server had played its end";
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_NEAR(recording.audibleSeconds(), seconds, 0.15) << "every sample was played, once";
    EXPECT_EQ(stream.overflows(), 0u) << "the server never had more than it could hold";
}

TEST_F(PulseAudioTest, ReportsComeWhileWritesKeepComing)
{
    // Speech chunks may come more often than the stream looks at the play position (every
    // 10 ms): they must not put that off. Here a chunk of 10 ms comes every millisecond, and
    // once the speaker plays, played reports keep coming in between.
    PulsePlaybackStream stream(pulse);
    SpeakerRecording recording(pulse);
    std::atomic<int> played = 0;
    stream.setCallbacks({[&](quint64) { ++played; }, {}, {}});
    ASSERT_TRUE(stream.configure(24000, QString()));
    stream.play();

    constexpr int window = 1000; // writes after the first report
    quint64 id = 0;
    int seen = 0;
    int writesFindingReports = 0; ///< writes that found new reports since the one before
    int writesSinceFirstReport = 0;
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        stream.write(std::vector<float>(240, 0.1f), ++id);
        if (played > seen) {
            seen = played;
            ++writesFindingReports;
        }
        if (seen > 0)
            ++writesSinceFirstReport;
    });
    writer.start(1);
    ASSERT_TRUE(waitFor([&] { return writesSinceFirstReport >= window; }, 60s));
    writer.stop();
    EXPECT_GE(writesFindingReports, 20) << "of " << window << " writes after the first report";
}

TEST_F(PulseAudioTest, StopImmediatelySilencesTheSpeaker)
{
    PulsePlaybackStream stream(pulse);
    TTSPlayer player(stream, scheduler, QString());
    SpeakerRecording recording(pulse);

    player.begin(24000);
    player.enqueue(tone(3.0));
    waitFor([] { return false; }, 500ms);
    player.stopImmediately();
    EXPECT_FALSE(player.isPlaying());
    waitFor([] { return false; }, 1000ms);
    // Half a second was heard, not three: what was queued was dropped.
    EXPECT_LT(recording.audibleSeconds(), 1.0);
}

} // namespace
} // namespace quillmark::testing

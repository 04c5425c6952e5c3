// The microphone service's rules, with a fake sound server and the manual clock.
#include "audio/AudioCapture.h"

#include "audio/AudioDevices.h"
#include "audio/Reconnector.h"
#include "core/AppSettings.h"
#include "support/FakeAudio.h"
#include "support/ManualScheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

// Builds a mono USB source whose description equals its name. Capture picks sources by name, and
// the fake stream records those names in its opened list, so tests can compare plain names.
AudioEndpoint source(quint32 index, const char* name)
{
    AudioEndpoint e;
    e.index = index;
    e.name = QString::fromLatin1(name);
    e.description = e.name;
    e.channels = 1;
    e.bus = QStringLiteral("usb");
    return e;
}

// Wires one AudioCapture to the fake server, the fake stream and the manual scheduler. It records
// every frame, level and failure the capture reports, in order, so tests can compare whole
// sequences.
class AudioCaptureTest : public ::testing::Test {
public:
    // Two microphones, with mic-a as the server default, so a capture with no stored choice opens
    // mic-a first. The stream shares the manual scheduler, so its buffers reach the callbacks only
    // when the test runs pending work.
    AudioCaptureTest()
    {
        system.sourceList = {source(1, "mic-a"), source(2, "mic-b")};
        system.defaultSource = QStringLiteral("mic-a");
        stream.scheduler = &scheduler;
        capture.onFrame = [this](const QByteArray& frame) { frames.append(frame); };
        capture.onLevel = [this](float level) { levels.append(level); };
        capture.onFailure = [this](const Failure& failure) { failures.append(failure); };
    }

    // Members are built in declaration order. The temporary folder comes before the settings file
    // inside it. The system, settings, devices, stream and scheduler all come before the capture
    // that is handed references to them.
    QTemporaryDir folder;
    AppSettings settings{folder.filePath(QStringLiteral("s.conf"))};
    FakeAudioSystem system;
    AudioDevices devices{system, settings};
    FakeCaptureStream stream;
    ManualScheduler scheduler;
    AudioCapture capture{stream, devices, scheduler};
    QList<QByteArray> frames;
    QList<float> levels;
    QList<Failure> failures;
};

// The failure a capture is expected to report whenever no usable microphone is left. Several tests
// compare it by value against the failures list or against start's result.
const Failure noInput = failure(AudioCaptureError::noInputAvailable);

TEST_F(AudioCaptureTest, FramesAndLevelsReachTheMainThreadWhileCapturing)
{
    ASSERT_FALSE(capture.start().has_value());
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_EQ(stream.opened, QStringList{QStringLiteral("mic-a")}) << "the default, by its name";
    EXPECT_FALSE(capture.start().has_value());
    EXPECT_EQ(stream.opened.size(), 1) << "start while capturing does nothing";

    stream.feed(2000, 0.5f); // 125 ms at 16 kHz: one frame, 400 samples pending
    EXPECT_TRUE(frames.isEmpty()) << "delivered through the main thread's queue";
    scheduler.runPending();
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_GT(levels.last(), 0.2f);
    const qsizetype framesBefore = frames.size();
    // Feeding zero samples still goes through the delivery path, so this shows that an empty
    // buffer adds no frame once pending work runs.
    stream.feed(0, 0.5f);
    scheduler.runPending();
    EXPECT_EQ(frames.size(), framesBefore) << "an empty buffer delivers nothing";

    stream.feed(4000, 0.5f); // on its way when the turn ends
    levels.clear();
    // Stop is called while the 4000 fed samples are still queued on the scheduler. Running pending
    // work afterwards shows that those queued buffers are discarded and not delivered late.
    capture.stop();
    scheduler.runPending();
    EXPECT_EQ(frames.size(), framesBefore) << "nothing is delivered after stop";
    EXPECT_EQ(levels, QList<float>{0.0f}) << "stop reports a level of 0, once";
    EXPECT_FALSE(stream.isOpen);
    capture.stop();
    EXPECT_EQ(levels.size(), 1) << "stop while idle does nothing";
}

TEST_F(AudioCaptureTest, StartFailures)
{
    // Each case sets what the next stream open answers: a format, an error kind, or a ready-made
    // Failure, paired with the text start must return. A format with 0 channels, or with a sample
    // rate of 0, counts as no input device.
    const struct {
        std::variant<CaptureStream::Format, AudioCaptureError, Failure> answer;
        QString description;
    } cases[] = {
        {AudioCaptureError::noInputAvailable,
         QStringLiteral("No input audio device detected \u2014 plug in a microphone.")},
        {AudioCaptureError::microphonePermissionDenied,
         QStringLiteral("Microphone access was denied.")},
        {Failure{QStringLiteral("Connection terminated")}, QStringLiteral("Connection terminated")},
        {CaptureStream::Format{48000, 0, QStringLiteral("mic-a")},
         QStringLiteral("No input audio device detected \u2014 plug in a microphone.")},
        {CaptureStream::Format{0, 2, QStringLiteral("mic-a")},
         QStringLiteral("No input audio device detected \u2014 plug in a microphone.")},
    };
    // One capture object is reused across all cases. This also shows that a failed start leaves it
    // idle and able to try again with the next answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        stream.nextError = c.answer;
        const std::optional<Failure> failure = capture.start();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->description, c.description);
        EXPECT_FALSE(capture.isCapturing());
        EXPECT_FALSE(stream.isOpen);
    }
    // A failed start reports no level, not even the 0 that stop reports.
    EXPECT_TRUE(levels.isEmpty());
}

TEST_F(AudioCaptureTest, FollowsTheDefaultWhileTheDefaultIsInUse)
{
    ASSERT_FALSE(capture.start().has_value());
    stream.onDevicesChanged(); // something unrelated changed
    EXPECT_EQ(stream.opened.size(), 1);

    // The default moves to mic-b before the device event, so the capture reopens there. The 1000
    // samples fed just before belong to the first run and must not reach onLevel once pending work
    // runs.
    system.defaultSource = QStringLiteral("mic-b");
    stream.feed(1000, 0.5f); // bytes of the old run
    stream.onDevicesChanged();
    EXPECT_EQ(stream.opened.size(), 2) << "restarted on the new default";
    EXPECT_TRUE(capture.isCapturing());
    scheduler.runPending();
    EXPECT_TRUE(levels.isEmpty()) << "the old run's buffers are dropped";
}

TEST_F(AudioCaptureTest, AChosenMicrophoneStaysUntilItGoesAway)
{
    // A stored input UID pins capture to mic-b, so later changes to the server default do not
    // reopen the stream.
    settings.setInputDeviceUID(QStringLiteral("mic-b"));
    ASSERT_FALSE(capture.start().has_value());
    EXPECT_EQ(stream.opened.last(), QStringLiteral("mic-b"));
    system.defaultSource = QStringLiteral("mic-a");
    stream.onDevicesChanged();
    EXPECT_EQ(stream.opened.size(), 1) << "the default does not matter";

    system.sourceList.pop_back(); // mic-b unplugged
    stream.onDevicesChanged();
    EXPECT_EQ(stream.opened.size(), 2);
    EXPECT_EQ(stream.opened.last(), QStringLiteral("mic-a")) << "the default takes over";
    EXPECT_TRUE(capture.isCapturing());
}

TEST_F(AudioCaptureTest, AFailedRestartEndsCaptureAndSaysWhy)
{
    ASSERT_FALSE(capture.start().has_value());
    // The restart that follows the stream failure is answered with noInputAvailable, so capture
    // ends. The result is the same as a stop, a single level of 0, plus one failure report.
    stream.nextError = AudioCaptureError::noInputAvailable;
    stream.onStreamFailed();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(levels, QList<float>{0.0f});
    EXPECT_EQ(failures, QList<Failure>{noInput});
    // A later stop finds the capture already idle and reports no second 0 level.
    capture.stop();
    EXPECT_EQ(levels.size(), 1);
}

TEST_F(AudioCaptureTest, NeverRecordsASpeakersMonitor)
{
    AudioEndpoint monitor = source(9, "speakers.monitor");
    monitor.isMonitor = true;
    stream.eventOnOpen = true; // as the real server does: the old loop fed itself on this

    // The last microphone is unplugged during capture: the server's default becomes a monitor.
    ASSERT_FALSE(capture.start().has_value());
    // Leaving only the monitor, and making it the default, stands for the unplug. The device event
    // must end capture with noInput and must not open the monitor.
    system.sourceList = {monitor};
    system.defaultSource = monitor.name;
    stream.onDevicesChanged();
    scheduler.runPending();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(failures, QList<Failure>{noInput});
    EXPECT_FALSE(stream.isOpen);
    EXPECT_FALSE(stream.opened.contains(monitor.name));
    EXPECT_LE(stream.opened.size(), 2) << "no restarts in a loop";

    // No microphone at the start, or a stream that turns out to record a monitor.
    EXPECT_EQ(capture.start(), std::optional<Failure>(noInput));
    system.sourceList = {source(1, "mic-a"), monitor};
    system.defaultSource = QStringLiteral("mic-a");
    // The device list offers mic-a, but the open answers with a format whose source is the monitor
    // and whose last flag is set. Start must close that stream again and fail with noInput.
    stream.nextError = CaptureStream::Format{48000, 2, monitor.name, true};
    EXPECT_EQ(capture.start(), std::optional<Failure>(noInput));
    EXPECT_FALSE(stream.isOpen);
    EXPECT_FALSE(capture.isCapturing());
}

TEST_F(AudioCaptureTest, RestartsAreBounded)
{
    // Each failure comes 100 ms after the previous one. The first maxRestarts failures each reopen
    // the stream, and the one after them ends capture.
    ASSERT_FALSE(capture.start().has_value());
    // A microphone whose stream breaks as soon as it opens.
    for (int i = 0; i < AudioCapture::maxRestarts; ++i) {
        scheduler.advance(100ms);
        stream.onStreamFailed();
        ASSERT_TRUE(capture.isCapturing()) << "restart " << i;
    }
    // One open for the start, plus one for each allowed restart. The final failure opens nothing
    // more.
    EXPECT_EQ(stream.opened.size(), 1 + AudioCapture::maxRestarts);
    stream.onStreamFailed();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(stream.opened.size(), 1 + AudioCapture::maxRestarts);
    EXPECT_EQ(failures, QList<Failure>{noInput});

    // Restarts spread out over time are no loop.
    failures.clear();
    ASSERT_FALSE(capture.start().has_value());
    // Advancing restartWindow / maxRestarts before every failure keeps the failure rate at the
    // limit. Three windows' worth of such failures must neither end capture nor report anything.
    for (int i = 0; i < 3 * AudioCapture::maxRestarts; ++i) {
        scheduler.advance(AudioCapture::restartWindow / AudioCapture::maxRestarts);
        stream.onStreamFailed();
    }
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(AudioCaptureTest, RealSourceChangesAreNoLoop)
{
    // Only coming back to the same source with no sound in between is a loop; changes between
    // two microphones, or a source that broke after it had delivered, go on however often.
    const struct {
        const char* name;
        bool alternate; ///< the default moves between the two microphones
        bool heard;     ///< each run delivers audio before it ends
    } cases[] = {{"the default moves to and fro", true, false},
                 {"a stream that breaks after delivering", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        ASSERT_FALSE(capture.start().has_value());
        for (int i = 0; i < 3 * AudioCapture::maxRestarts; ++i) {
            scheduler.advance(100ms);
            if (c.heard) {
                // Feeding 160 samples and running pending work makes each run deliver sound before
                // it ends. That is the condition under which a failure on the same source is not
                // counted as a loop.
                stream.feed(160, 0.5f);
                scheduler.runPending();
            }
            if (c.alternate) {
                // Flips the default between the two microphones on every step, so each device
                // event moves capture to the other source.
                system.defaultSource = system.defaultSource == u"mic-a" ? QStringLiteral("mic-b")
                                                                        : QStringLiteral("mic-a");
                stream.onDevicesChanged();
            } else {
                stream.onStreamFailed();
            }
        }
        EXPECT_TRUE(capture.isCapturing());
        EXPECT_TRUE(failures.isEmpty());
        // After the last change, capture is on whichever microphone is the server default at that
        // moment.
        EXPECT_EQ(capture.activeSource(), system.defaultSource);
        capture.stop();
    }
}

/// The connection to the test's sound server, kept as the PulseAudio adapter keeps it: lost
/// when the server goes, made again by a `Reconnector`, tried more often while capture waits.
class SoundServerLink {
public:
    // The reconnector is given attempt() as its try callback and an empty second callback. Every
    // failed attempt is passed on to the stream's onServerStillAway hook when one is set. The
    // stream's awaiting flag switches the reconnector's hurried pace on and off.
    SoundServerLink(FakeCaptureStream& stream, FakeAudioSystem& system, Scheduler& scheduler)
        : m_stream(stream), m_system(system), m_reconnector(
                                                  scheduler, [this] { attempt(); }, [] {})
    {
        m_reconnector.onAttemptFailed = [this] {
            if (m_stream.onServerStillAway)
                m_stream.onServerStillAway();
        };
        m_stream.onAwaitingServer = [this](bool awaiting) { m_reconnector.setHurried(awaiting); };
    }
    // Clears the hook that captures this link. The stream is a fixture member and outlives each
    // link the waiting test creates and destroys.
    ~SoundServerLink() { m_stream.onAwaitingServer = nullptr; }

    /// The server ends: the stream breaks and the connection is lost.
    void kill()
    {
        m_running = false;
        // Setting serverAway is what isConnected reads. Clearing the sources means the device
        // event that follows finds no microphone.
        m_stream.serverAway = Failure{QStringLiteral("No sound server is running.")};
        m_system.sourceList.clear();
        m_stream.onStreamFailed();
        m_stream.onDevicesChanged();
        // Called last, after capture has seen the stream failure and the device change, so the
        // reconnector starts its attempts from the loss.
        m_reconnector.lost();
    }
    /// The server runs again, not yet connected to.
    void start() { m_running = true; }
    /// The server has its microphone again.
    void addMicrophone()
    {
        m_system.sourceList = {source(1, "mic-a")};
        // While disconnected no device event is sent. The attempt() that later reconnects
        // announces the devices instead.
        if (isConnected())
            m_stream.onDevicesChanged();
    }
    bool isConnected() const { return !m_stream.serverAway; }

private:
    void attempt()
    {
        // A stopped server fails the attempt, so the reconnector tries again later. A running
        // server connects, clears serverAway and announces the devices, so capture can reopen.
        if (!m_running) {
            m_reconnector.attemptFailed();
            return;
        }
        m_reconnector.connected();
        m_stream.serverAway.reset();
        m_stream.onDevicesChanged();
    }

    FakeCaptureStream& m_stream;
    FakeAudioSystem& m_system;
    Reconnector m_reconnector;
    bool m_running = true;
};

TEST_F(AudioCaptureTest, WaitsForTheSoundServerAndItsMicrophoneToComeBack)
{
    using std::chrono::milliseconds;
    const Failure gone{QStringLiteral("No sound server is running.")};
    // -1 ms never equals a loop time, so a server or microphone set to this never comes back.
    constexpr milliseconds never{-1};
    // For a server that never returns, failedBy adds one hurried reconnect pause to the wait
    // limit. That sum is the latest failure time the test accepts.
    const struct {
        const char* name;
        milliseconds serverBack;     ///< after the loss
        milliseconds microphoneBack; ///< after the loss
        std::optional<Failure> failure;
        milliseconds failedBy; ///< after the loss, at the latest
    } cases[] = {
        {"back soon", 1s, 1s, {}, {}},
        {"back just before the limit", 4900ms, 4900ms, {}, {}},
        {"back, its microphone a moment later", 1s, 2500ms, {}, {}},
        {"back without a microphone", 1s, never, noInput, AudioCapture::serverWaitLimit},
        {"not back", never, never, gone, AudioCapture::serverWaitLimit + Reconnector::hurriedPause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system.sourceList = {source(1, "mic-a")};
        // A new link is made for each case. The fixture's stream, system and capture are shared
        // and carry over between cases.
        auto server = std::make_unique<SoundServerLink>(stream, system, scheduler);
        failures.clear();
        std::optional<milliseconds> failedAt;
        const Scheduler::TimePoint lost = scheduler.now();
        // Replaces the fixture's failure callback so it also records when the failure came. The
        // time is measured from just before the loss; kill follows start with no time passing in
        // between.
        capture.onFailure = [&](const Failure& failure) {
            failures.append(failure);
            failedAt = std::chrono::duration_cast<milliseconds>(scheduler.now() - lost);
        };
        ASSERT_FALSE(capture.start().has_value());

        server->kill();
        for (int i = 0; i <= AudioCapture::maxRestarts; ++i)
            stream.onStreamFailed(); // no server, no loop: these do not count as restarts
        EXPECT_TRUE(capture.isCapturing()) << "the turn goes on while the server restarts";
        EXPECT_FALSE(stream.isOpen);
        // Steps the clock 10 ms at a time for 12 s, bringing the server and the microphone back at
        // each case's times. Every time is a multiple of 10 ms, so the equality checks hit.
        for (milliseconds at{0}; at <= 12s; at += 10ms) {
            if (at == c.serverBack)
                server->start();
            if (at == c.microphoneBack)
                server->addMicrophone();
            scheduler.advance(10ms);
        }

        if (c.failure) {
            EXPECT_FALSE(capture.isCapturing());
            EXPECT_EQ(failures, QList<Failure>{*c.failure});
            ASSERT_TRUE(failedAt.has_value());
            EXPECT_GE(*failedAt, AudioCapture::serverWaitLimit) << "not before the limit";
            EXPECT_LE(*failedAt, c.failedBy);
        } else {
            EXPECT_TRUE(capture.isCapturing());
            EXPECT_TRUE(failures.isEmpty());
            EXPECT_EQ(capture.activeSource(), QStringLiteral("mic-a"));
            frames.clear();
            stream.feed(4000, 0.5f);
            scheduler.runPending();
            EXPECT_FALSE(frames.isEmpty()) << "frames flow again";
        }
        // Whether capture resumed or gave up, the stream must no longer be waiting for the server.
        EXPECT_FALSE(stream.awaitingServer);
        capture.stop();
        // The link is destroyed before the count, so any timer still counted can only be one that
        // capture left behind.
        server.reset();
        EXPECT_EQ(scheduler.activeTimerCount(), 0u) << "capture leaves no timer behind";
        // In cases where the server never came back, the last kill left serverAway set. Clearing
        // it lets the next case's start open a stream.
        stream.serverAway.reset();
    }
}

} // namespace
} // namespace quillmark::testing

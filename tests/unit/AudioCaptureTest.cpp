// The microphone service's rules, with a fake sound server and the manual clock.
#include "audio/AudioCapture.h"

#include "audio/AudioDevices.h"
#include "core/AppSettings.h"
#include "support/FakeAudio.h"
#include "support/ManualScheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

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

class AudioCaptureTest : public ::testing::Test {
public:
    AudioCaptureTest()
    {
        system.sourceList = {source(1, "mic-a"), source(2, "mic-b")};
        system.defaultSource = QStringLiteral("mic-a");
        stream.defaultSource = QStringLiteral("mic-a");
        capture.onFrame = [this](const QByteArray& frame) { frames.append(frame); };
        capture.onLevel = [this](float level) { levels.append(level); };
    }

    QTemporaryDir folder;
    AppSettings settings{folder.filePath(QStringLiteral("s.conf"))};
    FakeAudioSystem system;
    AudioDevices devices{system, settings};
    FakeCaptureStream stream;
    ManualScheduler scheduler;
    AudioCapture capture{stream, devices, scheduler};
    QList<QByteArray> frames;
    QList<float> levels;
};

TEST_F(AudioCaptureTest, FramesAndLevelsReachTheMainThreadWhileCapturing)
{
    ASSERT_FALSE(capture.start().has_value());
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_EQ(stream.opened, QStringList{QString()}) << "the default source, as the server has it";
    EXPECT_FALSE(capture.start().has_value());
    EXPECT_EQ(stream.opened.size(), 1) << "start while capturing does nothing";

    stream.feed(2000, 0.5f); // 125 ms at 16 kHz: one frame, 400 samples pending
    EXPECT_TRUE(frames.isEmpty()) << "delivered through the main thread's queue";
    scheduler.runPending();
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_GT(levels.last(), 0.2f);
    const qsizetype framesBefore = frames.size();
    stream.feed(0, 0.5f);
    scheduler.runPending();
    EXPECT_EQ(frames.size(), framesBefore) << "an empty buffer delivers nothing";

    stream.feed(4000, 0.5f); // on its way when the turn ends
    levels.clear();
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        stream.nextError = c.answer;
        const std::optional<Failure> failure = capture.start();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->description, c.description);
        EXPECT_FALSE(capture.isCapturing());
        EXPECT_FALSE(stream.isOpen);
    }
    EXPECT_TRUE(levels.isEmpty());
}

TEST_F(AudioCaptureTest, FollowsTheDefaultWhileTheDefaultIsInUse)
{
    ASSERT_FALSE(capture.start().has_value());
    stream.onDevicesChanged(); // something unrelated changed
    EXPECT_EQ(stream.opened.size(), 1);

    system.defaultSource = QStringLiteral("mic-b");
    stream.defaultSource = QStringLiteral("mic-b");
    stream.feed(1000, 0.5f); // bytes of the old run
    stream.onDevicesChanged();
    EXPECT_EQ(stream.opened.size(), 2) << "restarted on the new default";
    EXPECT_TRUE(capture.isCapturing());
    scheduler.runPending();
    EXPECT_TRUE(levels.isEmpty()) << "the old run's buffers are dropped";
}

TEST_F(AudioCaptureTest, AChosenMicrophoneStaysUntilItGoesAway)
{
    settings.setInputDeviceUID(QStringLiteral("mic-b"));
    ASSERT_FALSE(capture.start().has_value());
    EXPECT_EQ(stream.opened.last(), QStringLiteral("mic-b"));
    system.defaultSource = QStringLiteral("mic-a");
    stream.onDevicesChanged();
    EXPECT_EQ(stream.opened.size(), 1) << "the default does not matter";

    system.sourceList.pop_back(); // mic-b unplugged
    stream.onDevicesChanged();
    EXPECT_EQ(stream.opened.size(), 2);
    EXPECT_EQ(stream.opened.last(), QString()) << "the default takes over";
    EXPECT_TRUE(capture.isCapturing());
}

TEST_F(AudioCaptureTest, AFailedRestartEndsCaptureWithALevelOfZero)
{
    ASSERT_FALSE(capture.start().has_value());
    stream.nextError = AudioCaptureError::noInputAvailable;
    stream.onStreamFailed();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(levels, QList<float>{0.0f});
    capture.stop();
    EXPECT_EQ(levels.size(), 1);
}

} // namespace
} // namespace quillmark::testing

// Speech playback's rules, with a fake stream and the manual clock.
#include "audio/TTSPlayer.h"

#include "support/FakeAudio.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

class TTSPlayerTest : public ::testing::Test {
public:
    TTSPlayerTest()
    {
        player.onLevel = [this](float level) { levels.append(level); };
    }
    void played(size_t index)
    {
        stream.finish(index);
        scheduler.runPending();
    }

    FakePlaybackStream stream;
    ManualScheduler scheduler;
    TTSPlayer player{stream, scheduler, QStringLiteral("spk")};
    QList<float> levels;
};

TEST_F(TTSPlayerTest, SamplesAreSixteenBitLittleEndianScaledBy32767)
{
    const QByteArray pcm("\xff\x7f\x00\x80\x00\x00\x00\x40", 8);
    const std::vector<float> samples = TTSPlayer::samplesFrom(pcm);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_FLOAT_EQ(samples[0], 1.0f);
    EXPECT_NEAR(samples[1], -1.00003f, 1e-5);
    EXPECT_FLOAT_EQ(samples[2], 0.0f);
    EXPECT_NEAR(samples[3], 0.5f, 1e-4);
}

TEST_F(TTSPlayerTest, AnOddByteWaitsForTheNextChunk)
{
    player.enqueue(QByteArray(4, '\0'));
    EXPECT_TRUE(stream.written.empty()) << "chunks before the first begin are dropped";
    player.begin(24000);
    EXPECT_EQ(stream.calls.first(), QStringLiteral("configure 24000 spk"));

    player.enqueue(QByteArray(3, '\1'));
    player.enqueue(QByteArray(5, '\2'));
    ASSERT_EQ(stream.written.size(), 2u);
    EXPECT_EQ(stream.written[0].first.size(), 1u);
    EXPECT_EQ(stream.written[1].first.size(), 3u);
    EXPECT_EQ(player.buffersInFlight(), 2);

    player.enqueue(QByteArray(1, '\3'));
    EXPECT_EQ(stream.written.size(), 2u) << "one byte is half a sample";
    player.stopImmediately();
    player.enqueue(QByteArray(1, '\3'));
    EXPECT_EQ(stream.written.size(), 2u) << "the stop dropped the first half";
    player.enqueue(QByteArray(1, '\3'));
    EXPECT_EQ(stream.written.size(), 3u) << "and a chunk after the stop plays";
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(TTSPlayerTest, DrainingFinishesWithTheLastBufferInFlight)
{
    int drained = 0;
    player.onDrained = [&] { ++drained; };
    player.begin(16000);
    player.endUtterance();
    EXPECT_FALSE(player.isPlaying()) << "nothing in flight: finished at once";
    EXPECT_EQ(levels, QList<float>{0.0f});
    EXPECT_EQ(drained, 1);

    levels.clear();
    player.begin(16000);
    player.enqueue(QByteArray(320, '\0'));
    player.enqueue(QByteArray(320, '\0'));
    player.endUtterance();
    played(0);
    EXPECT_TRUE(player.isPlaying());
    player.enqueue(QByteArray(320, '\0')); // late audio of the same utterance still counts
    played(1);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(drained, 1) << "the reply is still playing";
    played(2);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(levels, QList<float>{0.0f});
    EXPECT_EQ(stream.calls.last(), QStringLiteral("pause"));
    EXPECT_EQ(drained, 2);

    // A stopped reply is not one that played out.
    player.begin(16000);
    player.enqueue(QByteArray(320, '\0'));
    player.endUtterance();
    player.stopImmediately();
    played(3);
    EXPECT_EQ(drained, 2);
}

TEST_F(TTSPlayerTest, CompletionsAfterAStopAreIgnored)
{
    player.begin(24000);
    player.enqueue(QByteArray(480, '\0'));
    player.enqueue(QByteArray(480, '\0'));
    player.stopImmediately();
    EXPECT_EQ(stream.calls.last(), QStringLiteral("flush"));
    EXPECT_FALSE(player.isPlaying());
    player.enqueue(QByteArray(480, '\0'));
    player.endUtterance();
    played(0);
    played(1);
    EXPECT_EQ(player.buffersInFlight(), 1) << "only the buffer after the stop counts";
    EXPECT_TRUE(player.isPlaying());
    played(2);
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(TTSPlayerTest, ABrokenStreamNeverLeavesThePlayerPlaying)
{
    // The sound server goes away in the middle of an utterance.
    player.begin(24000);
    player.enqueue(QByteArray(480, '\0'));
    player.enqueue(QByteArray(480, '\0'));
    stream.breakStream();
    scheduler.runPending();
    EXPECT_EQ(player.buffersInFlight(), 0) << "what the server took with it is done";
    EXPECT_TRUE(player.isPlaying()) << "the utterance itself goes on";
    player.enqueue(QByteArray(480, '\0')); // dropped at once while the server is away
    scheduler.runPending();
    EXPECT_EQ(player.buffersInFlight(), 0);
    player.endUtterance();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(levels, QList<float>{0.0f});

    // Or after the end of the utterance was announced.
    stream.restore();
    levels.clear();
    player.begin(24000);
    player.enqueue(QByteArray(480, '\0'));
    player.endUtterance();
    EXPECT_TRUE(player.isPlaying());
    stream.breakStream();
    scheduler.runPending();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(levels, QList<float>{0.0f});

    // Once the server is back, the next utterance plays and drains as usual.
    stream.restore();
    player.begin(24000);
    player.enqueue(QByteArray(480, '\0'));
    player.endUtterance();
    EXPECT_TRUE(player.isPlaying());
    stream.playAll();
    scheduler.runPending();
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(TTSPlayerTest, TheCallbacksGoWithThePlayer)
{
    FakePlaybackStream other;
    {
        TTSPlayer shortLived(other, scheduler, QString());
    }
    EXPECT_FALSE(other.callbacks.played);
    EXPECT_FALSE(other.callbacks.dropped);
    EXPECT_FALSE(other.callbacks.meter);
}

TEST_F(TTSPlayerTest, OnlyANewRateReconfigures)
{
    player.begin(24000);
    player.enqueue(QByteArray(480, '\0'));
    player.begin(24000);
    EXPECT_EQ(stream.calls.count(QStringLiteral("configure 24000 spk")), 1);
    EXPECT_EQ(player.buffersInFlight(), 1);
    player.begin(16000);
    EXPECT_EQ(stream.calls.count(QStringLiteral("configure 16000 spk")), 1);
    EXPECT_EQ(player.buffersInFlight(), 0);
    played(0); // from before the new rate
    EXPECT_EQ(player.buffersInFlight(), 0);

    stream.configurable = false;
    player.begin(8000);
    player.enqueue(QByteArray(480, '\0'));
    EXPECT_EQ(stream.written.size(), 1u) << "no stream: chunks are dropped";
    stream.configurable = true;
    player.begin(8000);
    player.enqueue(QByteArray(480, '\0'));
    EXPECT_EQ(stream.written.size(), 2u) << "the next begin tries again";
}

TEST_F(TTSPlayerTest, TheLevelRisesFastAndFallsSlowly)
{
    player.begin(24000);
    for (int i = 0; i < 3; ++i)
        stream.meter(0.3f); // target 1.2, limited to 1
    stream.meter(0.0f);
    stream.meter(0.0f);
    scheduler.runPending();
    ASSERT_EQ(levels.size(), 5);
    EXPECT_NEAR(levels[0], 0.6f, 1e-6);
    EXPECT_NEAR(levels[1], 0.84f, 1e-6);
    EXPECT_NEAR(levels[2], 0.936f, 1e-6);
    EXPECT_NEAR(levels[3], 0.936f * 0.82f, 1e-6);
    EXPECT_NEAR(levels[4], 0.936f * 0.82f * 0.82f, 1e-6);

    player.stopImmediately();
    stream.meter(0.3f); // measured before the stop, arriving after it
    scheduler.runPending();
    EXPECT_EQ(levels.last(), 0.0f);
}

} // namespace
} // namespace quillmark::testing

// The bookkeeping behind a playback stream fed as the server asks.
#include "audio/PlaybackQueue.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

std::vector<float> samples(std::size_t count)
{
    return std::vector<float>(count, 0.25f);
}

using Ids = std::vector<quint64>;

TEST(PlaybackQueue, HandsOverAsMuchAsTheServerAsksForInOrder)
{
    PlaybackQueue queue;
    EXPECT_TRUE(queue.next(100).empty());
    queue.append(samples(100), 1);
    queue.append(samples(300), 2);
    EXPECT_TRUE(queue.hasBacklog());

    EXPECT_EQ(queue.next(250).size(), 100u) << "one buffer at a time";
    queue.handedOver(100);
    EXPECT_EQ(queue.next(250).size(), 250u);
    queue.handedOver(250);
    EXPECT_EQ(queue.next(250).size(), 50u);
    queue.handedOver(50);
    EXPECT_FALSE(queue.hasBacklog());
    EXPECT_EQ(queue.handedOverPosition(), 400u);
}

TEST(PlaybackQueue, ABufferIsPlayedOnlyOnceAllOfItWasHandedOverAndPassed)
{
    // Buffer 1 ends at 100, 2 at 400, 3 at 450; 350 samples handed over.
    const struct {
        quint64 position; ///< the play position, or where the server ran dry
        Ids played;
    } cases[] = {
        {0, {}},       {99, {}}, {100, {1}}, // at its end
        {399, {1}},                          // buffer 2 is not over yet
        {10'000, {1}}, // a server's claim beyond what it was given changes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        PlaybackQueue queue;
        queue.append(samples(100), 1);
        queue.append(samples(300), 2);
        queue.append(samples(50), 3);
        queue.handedOver(350);
        EXPECT_EQ(queue.playedBy(c.position), c.played);
    }

    PlaybackQueue queue;
    queue.append(samples(100), 1);
    queue.append(samples(300), 2);
    queue.handedOver(400);
    EXPECT_EQ(queue.playedBy(100), Ids{1});
    EXPECT_EQ(queue.playedBy(100), Ids{}) << "reported once";
    EXPECT_EQ(queue.playedBy(400), Ids{2});
    EXPECT_TRUE(queue.isEmpty());
}

TEST(PlaybackQueue, DroppingReportsEveryBufferNotReportedAndStartsAfresh)
{
    PlaybackQueue queue;
    queue.append(samples(100), 1);
    queue.append(samples(100), 2);
    queue.append(samples(100), 3);
    queue.handedOver(150);
    EXPECT_EQ(queue.playedBy(100), Ids{1});
    EXPECT_EQ(queue.dropAll(), (Ids{2, 3})) << "handed over or not, in order";
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.hasBacklog());
    EXPECT_EQ(queue.handedOverPosition(), 0u);

    queue.append(samples(10), 4);
    queue.handedOver(10);
    EXPECT_EQ(queue.playedBy(10), Ids{4}) << "positions count from the new start";
}

} // namespace
} // namespace quillmark::testing

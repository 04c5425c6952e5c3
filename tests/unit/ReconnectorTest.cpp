// Reconnection back-off on the manual clock.
#include "audio/Reconnector.h"

#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

class ReconnectorTest : public ::testing::Test {
public:
    /// The times of the attempts, from the loss.
    std::vector<std::chrono::milliseconds> attemptTimes() const
    {
        std::vector<std::chrono::milliseconds> times;
        for (const Scheduler::TimePoint at : attempts)
            times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at - start));
        return times;
    }

    ManualScheduler scheduler;
    std::vector<Scheduler::TimePoint> attempts;
    int abandoned = 0;
    std::function<void()> onAttempt; ///< how the attempt ends; none: it never reports
    Reconnector reconnector{scheduler,
                            [this] {
                                attempts.push_back(scheduler.now());
                                if (onAttempt)
                                    onAttempt();
                            },
                            [this] { ++abandoned; }};
    Scheduler::TimePoint start = scheduler.now();
};

TEST_F(ReconnectorTest, PausesGrowUpToTheLastAndRepeatIt)
{
    onAttempt = [this] { reconnector.attemptFailed(); };
    reconnector.lost();
    EXPECT_TRUE(attempts.empty()) << "not at once: a restarting server needs a moment";
    scheduler.advance(25s);
    const std::vector<std::chrono::milliseconds> expected{100ms,  350ms,   850ms,   1850ms, 3850ms,
                                                          8850ms, 13850ms, 18850ms, 23850ms};
    EXPECT_EQ(attemptTimes(), expected);
    EXPECT_TRUE(reconnector.isTrying());
    EXPECT_EQ(abandoned, 0);
}

TEST_F(ReconnectorTest, WhileSomeoneWaitsNoPauseIsLong)
{
    std::size_t failed = 0;
    reconnector.onAttemptFailed = [&] { ++failed; };
    onAttempt = [this] { reconnector.attemptFailed(); };
    reconnector.lost();
    scheduler.advance(4s); // the pause under way would end at 8850 ms
    reconnector.setHurried(true);
    scheduler.advance(900ms);
    reconnector.setHurried(false); // the pause under way stays; the next ones grow again
    scheduler.advance(6100ms);
    const std::vector<std::chrono::milliseconds> expected{100ms,  350ms,  850ms,  1850ms, 3850ms,
                                                          4250ms, 4500ms, 4750ms, 5000ms, 10000ms};
    EXPECT_EQ(attemptTimes(), expected);
    EXPECT_EQ(failed, attempts.size()) << "every failed attempt is reported";
}

TEST_F(ReconnectorTest, SuccessStopsTheAttemptsAndALaterLossStartsAfresh)
{
    int failuresLeft = 3;
    onAttempt = [&] {
        if (failuresLeft-- > 0)
            reconnector.attemptFailed();
        else
            reconnector.connected();
    };
    reconnector.lost();
    reconnector.lost(); // a second report of the same loss changes nothing
    scheduler.advance(1min);
    EXPECT_EQ(attempts.size(), 4u);
    EXPECT_FALSE(reconnector.isTrying());
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);

    attempts.clear();
    start = scheduler.now();
    reconnector.lost();
    scheduler.advance(1min);
    EXPECT_EQ(attemptTimes(), std::vector<std::chrono::milliseconds>{100ms});
}

TEST_F(ReconnectorTest, AnAttemptThatNeverEndsIsAbandoned)
{
    // A server that accepts the connection and then never answers.
    reconnector.lost();
    scheduler.advance(100ms + Reconnector::attemptTimeout - 1ms);
    EXPECT_EQ(attempts.size(), 1u);
    EXPECT_EQ(abandoned, 0);
    int failed = 0;
    reconnector.onAttemptFailed = [&] { ++failed; };
    scheduler.advance(1ms);
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(failed, 1) << "an abandoned attempt failed";
    scheduler.advance(250ms);
    EXPECT_EQ(attempts.size(), 2u) << "the next attempt follows after the next pause";

    reconnector.attemptFailed(); // the second one fails on its own
    reconnector.attemptFailed(); // a late, second report of it is ignored
    scheduler.advance(499ms);
    EXPECT_EQ(attempts.size(), 2u);
    scheduler.advance(1ms);
    EXPECT_EQ(attempts.size(), 3u);
}

} // namespace
} // namespace quillmark::testing

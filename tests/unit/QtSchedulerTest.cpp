/*
 * Checks the Qt-backed scheduler with a real event loop. Tasks posted from a worker thread must
 * run on the application's main thread in posting order, and timers must fire, repeat and cancel
 * in real time. The tests wait with waitFor until the expected effects appear, rather than
 * advancing time by hand.
 */
#include "core/QtScheduler.h"

#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillmark::QtScheduler;
using quillmark::Timer;
using quillmark::testing::waitFor;

TEST(QtScheduler, PostedTasksRunOnTheMainThreadInPostingOrder)
{
    QtScheduler scheduler;
    std::vector<int> order;
    std::vector<bool> onMainThread;
    // One worker posts 1000 tasks and is joined before the wait. The tasks write order and
    // onMainThread, and the test reads them only once waitFor sees all 1000.
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            scheduler.post([&, i] {
                order.push_back(i);
                onMainThread.push_back(QThread::currentThread() ==
                                       QCoreApplication::instance()->thread());
            });
    });
    worker.join();
    ASSERT_TRUE(waitFor([&] { return order.size() == 1000; }));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[size_t(i)], i);
    EXPECT_EQ(std::count(onMainThread.begin(), onMainThread.end(), false), 0);
}

TEST(QtScheduler, TimersFireAndCancelledOnesDoNot)
{
    QtScheduler scheduler;
    int cancelledFired = 0;
    int ticks = 0;
    bool later = false;
    Timer cancelled = scheduler.after(1ms, [&] { ++cancelledFired; });
    cancelled.cancel();
    Timer repeating = scheduler.every(5ms, [&] { ++ticks; });
    Timer marker = scheduler.after(20ms, [&] { later = true; });
    // The wait needs both the 20 ms marker and at least three ticks of the 5 ms repeater.
    ASSERT_TRUE(waitFor([&] { return later && ticks >= 3; }));
    repeating.cancel();
    EXPECT_FALSE(repeating.isActive());
    EXPECT_FALSE(marker.isActive()) << "a one-shot is done once it fired";
    EXPECT_EQ(cancelledFired, 0);
    // Only the sign of now() is checked, since the epoch of this clock is not fixed by the test.
    EXPECT_GE(scheduler.now().time_since_epoch().count(), 0);
}

} // namespace

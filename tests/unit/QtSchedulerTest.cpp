#include "core/QtScheduler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillmark::QtScheduler;
using quillmark::Timer;

// Runs the event loop until `done` holds; the guard timer only stops a broken test from hanging.
template <typename Predicate> void runUntil(Predicate done)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10s);
    while (!done() && guard.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(done());
}

TEST(QtScheduler, PostedTasksRunOnTheMainThreadInPostingOrder)
{
    QtScheduler scheduler;
    std::vector<int> order;
    std::vector<bool> onMainThread;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            scheduler.post([&, i] {
                order.push_back(i);
                onMainThread.push_back(QThread::currentThread() ==
                                       QCoreApplication::instance()->thread());
            });
    });
    worker.join();
    runUntil([&] { return order.size() == 1000; });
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
    runUntil([&] { return later && ticks >= 3; });
    repeating.cancel();
    EXPECT_FALSE(repeating.isActive());
    EXPECT_FALSE(marker.isActive()) << "a one-shot is done once it fired";
    EXPECT_EQ(cancelledFired, 0);
    EXPECT_GE(scheduler.now().time_since_epoch().count(), 0);
}

} // namespace

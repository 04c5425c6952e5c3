/*
 * Pins down the hand-driven test scheduler the other unit tests rely on. Virtual time moves only
 * through advance. Timers fire in due order, and ties go to the timer started first. Posted tasks
 * wait for runPending, even when they are posted from another thread. Timer handles own their
 * timers, so cancel, destruction and reassignment each stop a timer from firing again.
 */
#include "support/ManualScheduler.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quillmark::Timer;
using quillmark::testing::ManualScheduler;

TEST(ManualScheduler, TimersFireInTimeOrderAtTheirOwnTimes)
{
    ManualScheduler scheduler;
    const auto start = scheduler.now();
    QStringList fired;
    // Each callback records "name@elapsed ms", so one list comparison checks both the firing order
    // and the virtual time at which each timer ran.
    auto at = [&](const char* name) {
        return [&, name] {
            fired.append(QStringLiteral("%1@%2")
                             .arg(QString::fromLatin1(name))
                             .arg(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      scheduler.now() - start)
                                      .count()));
        };
    };
    Timer slow = scheduler.after(300ms, at("slow"));
    Timer tick = scheduler.every(100ms, at("tick"));
    Timer tie = scheduler.after(100ms, at("tie")); // same time as the first tick, started later

    // 250 ms covers the ticks at 100 and 200 and the one-shot tie at 100; slow, due at 300, stays
    // pending until the next advance.
    scheduler.advance(250ms);
    EXPECT_EQ(fired, QStringList({QStringLiteral("tick@100"), QStringLiteral("tie@100"),
                                  QStringLiteral("tick@200")}));
    EXPECT_EQ(scheduler.now() - start, 250ms);
    scheduler.advance(50ms);
    // Due together: the timer started first fires first.
    EXPECT_EQ(fired.mid(3), QStringList({QStringLiteral("slow@300"), QStringLiteral("tick@300")}));
    EXPECT_FALSE(slow.isActive());
    EXPECT_TRUE(tick.isActive());
}

TEST(ManualScheduler, CancelledOrDroppedTimersNeverFire)
{
    ManualScheduler scheduler;
    int fired = 0;
    Timer cancelled = scheduler.after(10ms, [&] { ++fired; });
    cancelled.cancel();
    {
        Timer dropped = scheduler.every(10ms, [&] { ++fired; });
    }
    Timer reassigned = scheduler.every(10ms, [&] { ++fired; });
    // Assigning over reassigned ends its 10 ms repeater; the replacement is due at 1 s, past the
    // 100 ms advance, so its +100 never shows up in the count.
    reassigned = scheduler.after(1s, [&] { fired += 100; });
    Timer selfCancelling;
    // The callback cancels its own handle on its first run, so ten due ticks in 100 ms still add
    // only 1.
    selfCancelling = scheduler.every(10ms, [&] {
        ++fired;
        selfCancelling.cancel();
    });
    scheduler.advance(100ms);
    EXPECT_EQ(fired, 1) << "only the self-cancelling timer, once";
    // The one timer still active is the 1 s one-shot held by reassigned.
    EXPECT_EQ(scheduler.activeTimerCount(), 1u);
}

TEST(ManualScheduler, PostedTasksRunInOrderIncludingThoseTheyPostAndFromOtherThreads)
{
    ManualScheduler scheduler;
    QStringList order;
    scheduler.post([&] {
        order.append(QStringLiteral("a"));
        scheduler.post([&] { order.append(QStringLiteral("c")); });
    });
    // "b" is queued after "a" but before "c", which exists only once "a" runs, so runPending must
    // also drain tasks queued during the run.
    std::thread([&] { scheduler.post([&] { order.append(QStringLiteral("b")); }); }).join();
    EXPECT_TRUE(order.isEmpty()) << "nothing runs before the test says so";
    scheduler.runPending();
    EXPECT_EQ(order, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

} // namespace

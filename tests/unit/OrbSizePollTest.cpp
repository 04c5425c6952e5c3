// The floating orb keeps the desktop's icon size, checked every 3 seconds.
#include "ui/orb/OrbSizePoll.h"

#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace quillmark::orb {
namespace {

using namespace std::chrono_literals;
using testing::ManualScheduler;

/// The desktop's icon size as the test sets it; answers at once, or holds its answers back.
class FakeIconSize final : public DesktopIconSizeReading {
public:
    // Every read is counted. When holdAnswers is set, the callback is kept so the test can answer
    // later; otherwise it is answered at once with size.
    void read(std::function<void(std::optional<double>)> answer) override
    {
        ++reads;
        if (holdAnswers)
            held.push_back(std::move(answer));
        else
            answer(size);
    }

    std::optional<double> size = 64.0;
    bool holdAnswers = false;
    std::vector<std::function<void(std::optional<double>)>> held;
    int reads = 0;
};

class OrbSizePollTest : public ::testing::Test {
protected:
    // The frame starts as a square at (100,100) in the requested size. The getter and resizer
    // close over the fixture, so the poll reads and replaces frame and each resize is counted. The
    // poll starts at once.
    std::unique_ptr<OrbSizePoll> makePoll(double currentSize = 64)
    {
        frame = QRectF(100, 100, currentSize, currentSize);
        auto poll = std::make_unique<OrbSizePoll>(
            scheduler, iconSize, currentSize, [this] { return frame; },
            [this](const QRectF& next) {
                frame = next;
                ++resizes;
            });
        poll->start();
        return poll;
    }

    ManualScheduler scheduler;
    FakeIconSize iconSize;
    QRectF frame;
    int resizes = 0;
};

TEST_F(OrbSizePollTest, ALargerIconSizeGrowsTheOrbAboutItsCentreWithin3Seconds)
{
    const auto poll = makePoll();
    iconSize.size = 80;
    // The first read comes at 3 s, so after 2999 ms the frame is untouched.
    scheduler.advance(2999ms);
    EXPECT_EQ(frame, QRectF(100, 100, 64, 64)) << "resized before the poll";
    scheduler.advance(1ms);
    // The centre stays at 132: 132-80/2 = 92.
    EXPECT_EQ(frame, QRectF(92, 92, 80, 80));
    EXPECT_EQ(frame.center(), QPointF(132, 132));
    EXPECT_EQ(poll->currentSize(), 80);

    // The second read still returns 80, the orb's size by now, so resizes stays at 1.
    scheduler.advance(3s);
    EXPECT_EQ(resizes, 1) << "an unchanged size touches the window again";
}

TEST_F(OrbSizePollTest, OnlyAChangeOfMoreThanHalfAPixelResizes)
{
    // 64.5 and 63.5 are within half a pixel of 64 and keep the frame. 64.6 resizes about the
    // centre: 132-32.3 = 99.7. 16 and nullopt both mean 64, the current size.
    const struct {
        std::optional<double> iconSize;
        QRectF expected;
    } cases[] = {
        {64.5, QRectF(100, 100, 64, 64)},
        {63.5, QRectF(100, 100, 64, 64)},
        {64.6, QRectF(99.7, 99.7, 64.6, 64.6)},
        // Too small or unreadable: the default size, which the orb has already.
        {16, QRectF(100, 100, 64, 64)},
        {std::nullopt, QRectF(100, 100, 64, 64)},
    };
    for (const auto& c : cases) {
        // Each iteration's poll is destroyed at the end of its loop body, so only one poll reads
        // during each advance.
        const auto poll = makePoll();
        iconSize.size = c.iconSize;
        scheduler.advance(3s);
        EXPECT_EQ(frame, c.expected) << "icon size " << c.iconSize.value_or(-1.0);
    }
}

TEST_F(OrbSizePollTest, AnUnreadableSizeReturnsTheOrbTo64)
{
    const auto poll = makePoll(48);
    iconSize.size = std::nullopt;
    scheduler.advance(3s);
    // 48 grows to 64 about the centre 100+24 = 124: 124-32 = 92.
    EXPECT_EQ(frame, QRectF(92, 92, 64, 64));
}

TEST_F(OrbSizePollTest, AnAnswerAfterThePollHasGoneDoesNothing)
{
    iconSize.holdAnswers = true;
    auto poll = makePoll();
    scheduler.advance(3s);
    ASSERT_EQ(iconSize.held.size(), 1u);
    poll.reset();
    // The answer held from before the reset arrives after the poll is destroyed; it must not
    // resize, and no further read may start.
    iconSize.held.front()(96.0);
    EXPECT_EQ(resizes, 0);
    scheduler.advance(3s);
    EXPECT_EQ(iconSize.reads, 1) << "the poll outlived its owner";
}

} // namespace
} // namespace quillmark::orb

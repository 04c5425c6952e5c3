// A click on the floating orb against a drag of it.
#include "ui/orb/OrbDragTracker.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace quillmark::orb {
namespace {

using Outcome = OrbDragTracker::Outcome;

// One pointer event to feed the tracker, at a position in the same coordinates as the window
// origin.
struct Step {
    enum Kind { press, move, release } kind;
    QPointF pointer;
};

TEST(OrbDragTracker, AnyMoveBetweenPressAndReleaseIsADrag)
{
    // A reported move is the window origin plus the pointer's offset from the press: press
    // (110,120), move (111,120) gives (101,100); move (510,20) gives (500,0).
    const QPointF window(100, 100);
    const struct {
        const char* what;
        std::vector<Step> steps;
        Outcome outcome;
        std::optional<QPointF> lastOrigin;
    } cases[] = {
        {"press and release",
         {{Step::press, {110, 120}}, {Step::release, {110, 120}}},
         Outcome::click,
         std::nullopt},
        {"a single move of one pixel",
         {{Step::press, {110, 120}}, {Step::move, {111, 120}}, {Step::release, {111, 120}}},
         Outcome::moved,
         QPointF(101, 100)},
        {"a move back to where it began",
         {{Step::press, {110, 120}},
          {Step::move, {150, 160}},
          {Step::move, {110, 120}},
          {Step::release, {110, 120}}},
         Outcome::moved,
         QPointF(100, 100)},
        {"a long drag",
         {{Step::press, {110, 120}}, {Step::move, {510, 20}}, {Step::release, {510, 20}}},
         Outcome::moved,
         QPointF(500, 0)},
        {"moves before the press do not count",
         {{Step::move, {300, 300}}, {Step::press, {110, 120}}, {Step::release, {110, 120}}},
         Outcome::click,
         std::nullopt},
        {"a release without a press", {{Step::release, {110, 120}}}, Outcome::none, std::nullopt},
    };
    // Each case gets a fresh tracker. lastOrigin is set only when move returns a position, so
    // nullopt means no move was reported; a move back to the start still counts as moved.
    for (const auto& c : cases) {
        OrbDragTracker tracker;
        QPointF origin = window;
        std::optional<QPointF> lastOrigin;
        Outcome outcome = Outcome::none;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::press:
                tracker.press(step.pointer, origin);
                break;
            case Step::move:
                if (const auto moved = tracker.move(step.pointer))
                    lastOrigin = origin = *moved;
                break;
            case Step::release:
                outcome = tracker.release();
                break;
            }
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(lastOrigin, c.lastOrigin) << c.what;
    }
}

TEST(OrbDragTracker, EachPressStartsAFreshGesture)
{
    OrbDragTracker tracker;
    tracker.press({10, 10}, {0, 0});
    ASSERT_TRUE(tracker.move({20, 20}));
    EXPECT_EQ(tracker.release(), Outcome::moved);
    // After a release, move returns nothing until the next press.
    EXPECT_FALSE(tracker.move({30, 30})) << "a move after the release moves nothing";

    // A new press with origin (10,10) and no move is a click; a second release with no press in
    // between gives none.
    tracker.press({40, 40}, {10, 10});
    EXPECT_EQ(tracker.release(), Outcome::click);
    EXPECT_EQ(tracker.release(), Outcome::none);
}

} // namespace
} // namespace quillmark::orb

// When a spare keycode may be rebound: the windows sent events on it, their answers, their
// limits. Time is passed in, as a manual clock would move it.
#include "desktop/KeyEventReaders.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

class KeyEventReadersTest : public ::testing::Test {
public:
    KeyEventReaders::TimePoint at(std::chrono::milliseconds offset) const { return start + offset; }

    const KeyEventReaders::TimePoint start{std::chrono::hours(1)};
    KeyEventReaders readers{100};
};

TEST_F(KeyEventReadersTest, AWindowThatAnswersHasReadOnceItAnswersTheLatestQuestion)
{
    EXPECT_TRUE(readers.allRead(at(0ms))) << "nothing sent";
    readers.sent(0x400001, true, at(0ms));
    EXPECT_FALSE(readers.allRead(at(0ms)));
    EXPECT_FALSE(readers.nextLimit().has_value()) << "not asked yet: no answer to wait for";

    const auto first = readers.questionsToAsk(at(1ms));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].window, 0x400001u);
    EXPECT_TRUE(readers.questionsToAsk(at(2ms)).empty()) << "the question on its way covers it";
    EXPECT_TRUE(readers.awaitingAnswers());

    // More events after the question: its answer no longer covers everything.
    readers.sent(0x400001, true, at(3ms));
    const auto second = readers.questionsToAsk(at(4ms));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0].id, first[0].id);
    readers.answered(0x400001, first[0].id);
    EXPECT_FALSE(readers.allRead(at(5ms))) << "an outdated answer";
    readers.answered(0x400002, second[0].id);
    readers.answered(0x400001, second[0].id + 7);
    EXPECT_FALSE(readers.allRead(at(5ms))) << "answers from another window or to another question";
    readers.answered(0x400001, second[0].id);
    EXPECT_TRUE(readers.allRead(at(5ms)));
    EXPECT_FALSE(readers.awaitingAnswers());
}

TEST_F(KeyEventReadersTest, LimitsForWindowsThatCannotOrDoNotAnswer)
{
    readers.sent(0x500001, false, at(0ms)); // cannot be asked
    readers.sent(0, true, at(100ms));       // no window in particular: cannot be asked either
    readers.sent(0x600001, true, at(200ms));
    const auto questions = readers.questionsToAsk(at(200ms));
    ASSERT_EQ(questions.size(), 1u) << "only the window that answers pings is asked";
    EXPECT_EQ(readers.nextLimit(), at(0ms) + KeyEventReaders::unaskableHold);

    EXPECT_FALSE(readers.allRead(at(0ms) + KeyEventReaders::unaskableHold - 1ms));
    readers.sent(0x500001, false, at(500ms)); // a later event holds it longer
    EXPECT_EQ(readers.nextLimit(), at(100ms) + KeyEventReaders::unaskableHold);
    EXPECT_FALSE(readers.allRead(at(100ms) + KeyEventReaders::unaskableHold));
    EXPECT_EQ(readers.nextLimit(), at(500ms) + KeyEventReaders::unaskableHold);
    EXPECT_FALSE(readers.allRead(at(500ms) + KeyEventReaders::unaskableHold - 1ms));
    EXPECT_EQ(readers.nextLimit(), at(500ms) + KeyEventReaders::unaskableHold);
    EXPECT_FALSE(readers.allRead(at(500ms) + KeyEventReaders::unaskableHold));
    EXPECT_FALSE(readers.nextLimit().has_value()) << "no limit makes a window that answers done";

    // The window that should answer is hung: it may still read its events when it comes back,
    // however late, so it has not read them until it answers.
    EXPECT_FALSE(readers.allRead(at(200ms) + KeyEventReaders::answerLimit + 1h));
    readers.answered(0x600001, questions[0].id);
    EXPECT_TRUE(readers.allRead(at(200ms) + KeyEventReaders::answerLimit + 1h));
}

TEST_F(KeyEventReadersTest, AWindowThatIsGoneReadsNothingMore)
{
    readers.sent(0x700001, true, at(0ms));
    readers.sent(0x700002, true, at(0ms));
    ASSERT_EQ(readers.questionsToAsk(at(0ms)).size(), 2u);
    readers.gone(0x700001);
    EXPECT_TRUE(readers.isAsked(0x700002));
    EXPECT_FALSE(readers.isAsked(0x700001));
    EXPECT_FALSE(readers.allRead(at(1ms)));
    readers.gone(0x700002);
    EXPECT_TRUE(readers.allRead(at(1ms)));
    EXPECT_FALSE(readers.nextLimit().has_value());
}

TEST_F(KeyEventReadersTest, AWindowTakenAsDoneByItsLimitIsNotWaitedForAgainInTheText)
{
    const struct {
        const char* what;
        bool canAsk;
        std::chrono::milliseconds firstWaitEnds;
    } cases[] = {
        {"hung: the text's limit comes before the answer limit", true,
         KeyEventReaders::textWaitLimit},
        {"cannot be asked", false, KeyEventReaders::unaskableHold},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyEventReaders text{100};
        text.beginText();
        text.sent(0x400001, c.canAsk, at(0ms));
        text.questionsToAsk(at(0ms));
        text.beginWait(at(0ms));
        EXPECT_EQ(text.waitLimit(), at(c.firstWaitEnds));
        EXPECT_FALSE(text.waitIsOver(at(c.firstWaitEnds - 1ms)));
        EXPECT_TRUE(text.waitIsOver(at(c.firstWaitEnds)));

        // The next batch of the same text: more events go to the window, which still reads
        // nothing; the rebinding does not wait for it again.
        text.sent(0x400001, c.canAsk, at(c.firstWaitEnds + 10ms));
        text.questionsToAsk(at(c.firstWaitEnds + 10ms));
        text.beginWait(at(c.firstWaitEnds + 10ms));
        EXPECT_TRUE(text.waitIsOver(at(c.firstWaitEnds + 10ms)));

        // The next text waits for the first window again.
        text.beginText();
        text.sent(0x400001, c.canAsk, at(10s));
        text.questionsToAsk(at(10s));
        text.beginWait(at(10s));
        EXPECT_FALSE(text.waitIsOver(at(10s)));
    }
}

TEST_F(KeyEventReadersTest, TheWaitsOfOneTextComeToTheTextsLimitAtMost)
{
    // A window that answers, slowly: 900 ms for each batch.
    readers.beginText();
    auto batch = [&](KeyEventReaders::TimePoint from) {
        readers.sent(0x400001, true, from);
        const auto questions = readers.questionsToAsk(from);
        readers.beginWait(from);
        return questions.empty() ? 0u : questions.front().id;
    };
    KeyEventReaders::TimePoint now = at(0ms);
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t id = batch(now);
        EXPECT_FALSE(readers.waitIsOver(now + 899ms));
        readers.answered(0x400001, id);
        EXPECT_TRUE(readers.waitIsOver(now + 900ms));
        now += 1s;
    }
    // 1800 ms waited: 200 ms are left for the rest of the text.
    batch(now);
    EXPECT_EQ(readers.waitLimit(), now + 200ms);
    EXPECT_FALSE(readers.waitIsOver(now + 199ms));
    EXPECT_TRUE(readers.waitIsOver(now + 200ms));
    batch(now + 1s);
    EXPECT_TRUE(readers.waitIsOver(now + 1s)) << "nothing is left to wait";
}

TEST_F(KeyEventReadersTest, AWindowGivenUpOnStillHoldsItsKeysUntilItAnswers)
{
    const struct {
        const char* what;
        std::chrono::milliseconds questionAge; ///< when the wait begins
        std::chrono::milliseconds waitEnds;    ///< from the wait's beginning
    } cases[] = {
        {"the text's limit spent", 0ms, KeyEventReaders::textWaitLimit},
        {"hung before the wait", KeyEventReaders::answerLimit, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyEventReaders text{100};
        text.beginText();
        text.sent(0x400001, true, at(0ms));
        const auto questions = text.questionsToAsk(at(0ms));
        ASSERT_EQ(questions.size(), 1u);
        const auto begin = at(c.questionAge);
        text.beginWait(begin);
        EXPECT_TRUE(text.waitIsOver(begin + c.waitEnds));
        EXPECT_TRUE(text.givenUpUnread(begin + c.waitEnds)) << "the give-up is reported";
        EXPECT_FALSE(text.allRead(begin + c.waitEnds + 1h)) << "however long it takes";
        EXPECT_TRUE(text.mayRead(0x400001, begin + c.waitEnds + 1h));

        text.answered(0x400001, questions[0].id);
        EXPECT_FALSE(text.mayRead(0x400001, begin + c.waitEnds + 1h));
        EXPECT_FALSE(text.givenUpUnread(begin + c.waitEnds + 1h));
        EXPECT_TRUE(text.allRead(begin + c.waitEnds + 1h));
    }
}

} // namespace
} // namespace quillmark::testing

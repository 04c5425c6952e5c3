#include "app/QuitSignals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillmark::testing {
namespace {

volatile std::sig_atomic_t heard = 0;
void hear(int signal)
{
    heard = signal;
}

// A signal that comes after the owner's last look is still handled, by what handled it before.
TEST(QuitSignalsTest, ASignalNeverReportedIsHandledAsBeforeOnceTheyGo)
{
    struct sigaction mine {};
    struct sigaction before {};
    mine.sa_handler = hear;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &mine, &before), 0);
    const struct {
        const char* what;
        bool reported;
        int heardAfterwards;
    } cases[] = {
        {"never reported: raised again", false, SIGHUP},
        {"reported: the owner acts on it", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heard = 0;
        {
            QuitSignals quit(nullptr);
            raise(SIGHUP);
            EXPECT_EQ(heard, 0) << "caught while they exist";
            if (c.reported) {
                EXPECT_EQ(quit.received(), SIGHUP);
            }
        }
        EXPECT_EQ(heard, c.heardAfterwards);
    }
    sigaction(SIGHUP, &before, nullptr);
}

// A connection that breaks during the clean-up (a server gone while the process writes to it)
// ends the process as the signal that asked it to end, so its parent learns why it ended.
TEST(QuitSignalsTest, ABrokenPipeDuringTheCleanUpEndsTheProcessAsTheSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto writeToABrokenPipe = [] {
        int ends[2];
        if (pipe(ends) != 0)
            _exit(2);
        close(ends[0]);
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(ends[1], &byte, 1);
    };
    EXPECT_EXIT(
        {
            QuitSignals quit(nullptr);
            raise(SIGINT);
            writeToABrokenPipe();
            _exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    // Without a signal, a broken pipe ends the process as it always did.
    EXPECT_EXIT(
        {
            QuitSignals quit(nullptr);
            writeToABrokenPipe();
            _exit(0);
        },
        ::testing::KilledBySignal(SIGPIPE), "");
}

} // namespace
} // namespace quillmark::testing

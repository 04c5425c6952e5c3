#include "app/QuitSignals.h"

#include <csignal>
#include <gtest/gtest.h>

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

} // namespace
} // namespace quillmark::testing

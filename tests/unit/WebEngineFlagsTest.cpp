#include "ui/orb/WebEngineFlags.h"

#include <gtest/gtest.h>

namespace {

using quillmark::orb::chromiumFlagsForOrbs;

TEST(ChromiumFlagsForOrbs, AddsOneRendererForEveryPageAndKeepsWhatIsSet)
{
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"", "--renderer-process-limit=1"},
        {"  ", "--renderer-process-limit=1"},
        {"--disable-gpu", "--disable-gpu --renderer-process-limit=1"},
        {"--disable-gpu  --no-sandbox ", "--disable-gpu  --no-sandbox --renderer-process-limit=1"},
        // A limit the user set stays as it is.
        {"--renderer-process-limit=3 --disable-gpu", "--renderer-process-limit=3 --disable-gpu"},
        // Another flag that merely starts alike is not a limit.
        {"--renderer-process-limitless", "--renderer-process-limitless --renderer-process-limit=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chromiumFlagsForOrbs(c.given), QByteArray(c.expected)) << '"' << c.given << '"';
}

} // namespace

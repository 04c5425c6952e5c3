/*
 * Tests command-line parsing, the choice of home folder and the reading of the startup-id time by
 * comparing each function's result with expected values. A table of ParseCase rows drives one
 * parameterized test, named by each row's name field. For a row that is not expected to fail, the
 * test checks the mode, the background flag, the home folder and the URL list.
 */
#include "app/CommandLine.h"

#include "app/X11Activation.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Mode = CommandLine::Mode;

// One parsing scenario: the arguments plus the expected result fields, which are used only when
// fails is false.
struct ParseCase {
    const char* name;
    QStringList arguments;
    Mode mode;
    bool background;
    QString home;
    QStringList urls;
    bool fails;
};

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, ReadsWhatTheUserAsked)
{
    const ParseCase& c = GetParam();
    const CommandLine parsed = parseCommandLine(c.arguments);
    // A parse counts as failed exactly when error is non-empty; the error text is printed if this
    // check does not hold.
    EXPECT_EQ(!parsed.error.isEmpty(), c.fails) << parsed.error.toStdString();
    // Failing rows are not checked further, so their mode and values in the table carry no
    // meaning.
    if (c.fails)
        return;
    EXPECT_EQ(parsed.mode, c.mode);
    EXPECT_EQ(parsed.background, c.background);
    EXPECT_EQ(parsed.home, c.home);
    EXPECT_EQ(parsed.urls, c.urls);
}

// A loopback URL with state and code, used as an ordinary positional URL in the cases below.
const QString signInUrl = QStringLiteral("http://127.0.0.1:4000/?state=s&code=c");

// Test names come from each row's name, e.g.
// Arguments/CommandLineTest.ReadsWhatTheUserAsked/helpFirst.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        ParseCase{"nothing", {}, Mode::run, false, {}, {}, false},
        ParseCase{"version", {QStringLiteral("--version")}, Mode::version, false, {}, {}, false},
        // --version and --help win over what follows, even an unknown option.
        ParseCase{"helpFirst",
                  {QStringLiteral("--help"), QStringLiteral("--bogus")},
                  Mode::help,
                  false,
                  {},
                  {},
                  false},
        ParseCase{"shortHelp", {QStringLiteral("-h")}, Mode::help, false, {}, {}, false},
        ParseCase{"toggle", {QStringLiteral("--toggle")}, Mode::toggle, false, {}, {}, false},
        ParseCase{
            "background",
            {QStringLiteral("--background"), QStringLiteral("--home"), QStringLiteral("/tmp/q")},
            Mode::run,
            true,
            QStringLiteral("/tmp/q"),
            {},
            false},
        ParseCase{"homeJoined",
                  {QStringLiteral("--home=/tmp/a b")},
                  Mode::run,
                  false,
                  QStringLiteral("/tmp/a b"),
                  {},
                  false},
        ParseCase{"urlsInOrder",
                  {signInUrl, QStringLiteral("--background"), QStringLiteral("second:url")},
                  Mode::run,
                  true,
                  {},
                  {signInUrl, QStringLiteral("second:url")},
                  false},
        // After --, an argument that looks like an option is a URL.
        ParseCase{"endOfOptions",
                  {QStringLiteral("--"), QStringLiteral("--toggle")},
                  Mode::run,
                  false,
                  {},
                  {QStringLiteral("--toggle")},
                  false},
        // Qt's own options keep their values away from the URLs.
        ParseCase{"qtOptions",
                  {QStringLiteral("-platform"), QStringLiteral("xcb"), signInUrl},
                  Mode::run,
                  false,
                  {},
                  {signInUrl},
                  false},
        ParseCase{"unknownOption", {QStringLiteral("--bogus")}, Mode::run, false, {}, {}, true},
        ParseCase{"homeWithoutFolder", {QStringLiteral("--home")}, Mode::run, false, {}, {}, true},
        ParseCase{"homeEmpty", {QStringLiteral("--home=")}, Mode::run, false, {}, {}, true},
        ParseCase{"toggleWithUrl",
                  {QStringLiteral("--toggle"), signInUrl},
                  Mode::toggle,
                  false,
                  {},
                  {},
                  true}),
    [](const ::testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

// homeFolder prefers the option, then the environment value; with neither it returns an empty
// string.
TEST(HomeFolderTest, OptionBeforeEnvironmentBeforeDefault)
{
    CommandLine withOption;
    withOption.home = QStringLiteral("/from/option");
    EXPECT_EQ(homeFolder(withOption, QStringLiteral("/from/env")), QStringLiteral("/from/option"));
    EXPECT_EQ(homeFolder(CommandLine{}, QStringLiteral("/from/env")), QStringLiteral("/from/env"));
    EXPECT_EQ(homeFolder(CommandLine{}, QString()), QString());
}

TEST(StartupIdTimestampTest, ReadsTheTimeAtTheEndOnly)
{
    // Only a run of digits at the very end, after _TIME, counts. Anything unreadable, or anything
    // above the 32-bit X timestamp range, reads as 0, so 4294967295 is the largest value accepted.
    const std::pair<const char*, unsigned long> cases[] = {
        {"openbox-1234-host-quillmark-0_TIME98765", 98765},
        {"_TIME0", 0},
        {"no-time-here", 0},
        {"x_TIME12ab", 0},                  // not a number to the end
        {"x_TIME99999999999999999999", 0},  // does not fit an X timestamp
        {"x_TIME4294967295", 4294967295UL}, // the largest that does
        {"", 0},
    };
    // The id is printed on failure so that the failing row can be told apart.
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(startupIdTimestamp(QString::fromLatin1(id)), expected) << id;
}

} // namespace
} // namespace quillmark

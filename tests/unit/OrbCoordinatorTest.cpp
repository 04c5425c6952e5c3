/*
 * Tests the coordinator that pushes orb levels and theme to a page as scripts, together with the
 * free functions that format those scripts. A ManualScheduler drives the coordinator's repeating
 * tick and a FakePage records every script. Each test therefore decides when time passes and
 * whether a page is loaded or present. A global environment switches both the C and the Qt locale
 * to German, so any number formatting that followed the locale would write a comma and miss the
 * expected point-decimal texts. The tests show that scripts go out only on ticks after pageLoaded,
 * and that unchanged text is skipped.
 */
#include "ui/orb/OrbCoordinator.h"

#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "ui/orb/OrbScripts.h"

#include <QLocale>
#include <QStringList>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using quillmark::orb::OrbCoordinator;
using quillmark::orb::OrbPage;
using quillmark::testing::ManualScheduler;

/// Records every script it is given.
class FakePage final : public OrbPage {
public:
    // Tests set present to false to make the coordinator see the view as gone.
    bool isPresent() const override { return present; }
    void runScript(const QString& script) override { scripts.append(script); }

    // Taking the scripts empties the record, so the next check sees only scripts sent after this
    // call.
    QStringList takeScripts() { return std::exchange(scripts, {}); }

    bool present = true;
    QStringList scripts;
};

/// Runs every test with a German C locale and default QLocale, where "%.3f" and
/// QString::number with the default locale both write a decimal comma.
class GermanLocale : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Both locales are saved before they change so that TearDown can restore them for whatever
        // runs after the suite.
        m_previousC = std::setlocale(LC_ALL, nullptr);
        m_previousQt = QLocale();
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The snprintf and QLocale checks confirm that the comma locale is really active, so a
        // passing suite proves the scripts ignore it.
        char text[16];
        std::snprintf(text, sizeof text, "%.3f", 0.25);
        ASSERT_STREQ(text, "0,250") << "the locale did not take effect";
        ASSERT_EQ(QLocale().toString(0.25, 'f', 3), QStringLiteral("0,250"));
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, m_previousC.c_str());
        QLocale::setDefault(m_previousQt);
    }

private:
    std::string m_previousC;
    QLocale m_previousQt;
};

// The namespace-scope initializer registers the environment before the tests run; googletest takes
// ownership of the pointer.
const auto* const germanLocale = ::testing::AddGlobalTestEnvironment(new GermanLocale);

struct LevelsCase {
    float user;
    float agent;
    float activity;
    const char* script;
};

// gtest uses PrintTo to show a failing parameter as its three inputs and the expected script.
void PrintTo(const LevelsCase& c, std::ostream* out)
{
    *out << c.user << ", " << c.agent << ", " << c.activity << " -> " << c.script;
}

class OrbLevelsScript : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(OrbLevelsScript, ClampsAndPrintsThreeDecimalsWithAPoint)
{
    const LevelsCase& c = GetParam();
    EXPECT_EQ(quillmark::orb::levelsScript(c.user, c.agent, c.activity),
              QString::fromLatin1(c.script));
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Values clamp to 0..1, and NaN, both infinities and -0.0 print as 0.000; 0.9996 rounds up to
// 1.000 and 0.1236 to 0.124.
INSTANTIATE_TEST_SUITE_P(
    Values, OrbLevelsScript,
    ::testing::Values(
        LevelsCase{0.25f, 0.0f, 1.0f, "quillSetLevels(0.250,0.000);quillSetActivity(1.000);"},
        // Out of range and not a number.
        LevelsCase{-0.2f, 1.7f, nan, "quillSetLevels(0.000,1.000);quillSetActivity(0.000);"},
        LevelsCase{inf, -inf, -0.0f, "quillSetLevels(0.000,0.000);quillSetActivity(0.000);"},
        // Rounding to three decimals, up to exactly 1 and down to 0.
        LevelsCase{0.9996f, 0.0004f, 0.1236f,
                   "quillSetLevels(1.000,0.000);quillSetActivity(0.124);"},
        LevelsCase{0.28f, 1e-30f, 0.5f, "quillSetLevels(0.280,0.000);quillSetActivity(0.500);"}));

// 1e300 must give 1.000. Cast straight to float it would become infinity, which prints 0.000, as
// the float cases show, so the clamp has to happen on the double.
TEST(OrbLevelFromReal, ClampsLikeTheFloatWouldWithoutOverflowing)
{
    const struct {
        double real;
        const char* text;
    } cases[] = {
        {0.28, "0.280"},
        {1e300, "1.000"},
        {-1e300, "0.000"},
        {1e-300, "0.000"},
        {std::numeric_limits<double>::infinity(), "0.000"},
        {std::numeric_limits<double>::quiet_NaN(), "0.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillmark::orb::formatLevel(quillmark::orb::levelFromReal(c.real)),
                  QString::fromLatin1(c.text))
            << c.real;
    }
}

TEST(OrbThemeScript, NamesTheThemeInSingleQuotesWithoutSemicolon)
{
    EXPECT_EQ(quillmark::orb::themeScript(false), QStringLiteral("quillSetTheme('light')"));
    EXPECT_EQ(quillmark::orb::themeScript(true), QStringLiteral("quillSetTheme('dark')"));
}

class OrbCoordinatorTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    FakePage page;
    // coordinator is declared after scheduler and page, so it is built after them and destroyed
    // before them.
    OrbCoordinator coordinator{scheduler, page};

    // Each call advances exactly one tick interval, so it causes exactly one tick.
    void tick() { scheduler.advance(OrbCoordinator::tickInterval); }
};

TEST_F(OrbCoordinatorTest, SendsNothingBeforeThePageHasLoaded)
{
    // apply and start come before pageLoaded, and a whole second of ticks still sends nothing.
    coordinator.apply(0.5f, 0.5f, 0.5f, false);
    coordinator.start();
    scheduler.advance(1s);
    EXPECT_TRUE(page.scripts.isEmpty());
}

TEST_F(OrbCoordinatorTest, TicksThirtyTimesASecondWithLevelsThenTheThemeOnce)
{
    coordinator.start();
    coordinator.pageLoaded();
    coordinator.apply(0.25f, 0.0f, 1.0f, false);
    tick();
    EXPECT_EQ(page.takeScripts(),
              QStringList({QStringLiteral("quillSetLevels(0.250,0.000);quillSetActivity(1.000);"),
                           QStringLiteral("quillSetTheme('light')")}));

    // Every tick carries the latest values; the theme is not repeated.
    for (int i = 1; i <= 29; ++i) {
        // i/100 gives 0.01 to 0.29, and each value differs at the third decimal, so every one of
        // the 29 ticks sends a new levels script.
        coordinator.apply(i / 100.0f, 0.0f, 1.0f, false);
        tick();
    }
    const QStringList second = page.takeScripts();
    ASSERT_EQ(second.size(), 29);
    EXPECT_EQ(second.last(),
              QStringLiteral("quillSetLevels(0.290,0.000);quillSetActivity(1.000);"));
    EXPECT_FALSE(second.join(QString()).contains(QStringLiteral("quillSetTheme")));
}

TEST_F(OrbCoordinatorTest, ValuesReachThePageOnlyAtTheNextTick)
{
    coordinator.start();
    coordinator.pageLoaded();
    tick();
    page.takeScripts();

    coordinator.apply(0.5f, 0.0f, 0.0f, false);
    // apply only stores the values; nothing reaches the page until the tick.
    EXPECT_TRUE(page.scripts.isEmpty());
    tick();
    EXPECT_EQ(page.takeScripts(),
              QStringList({QStringLiteral("quillSetLevels(0.500,0.000);quillSetActivity(0.000);"),
                           QStringLiteral("quillSetTheme('light')")}));
}

TEST_F(OrbCoordinatorTest, AnUnchangedTextIsNotSentAgainToTheLoadedPage)
{
    coordinator.start();
    coordinator.pageLoaded();
    coordinator.apply(0.25f, 0.28f, 0.0f, true);
    tick();
    page.takeScripts();

    scheduler.advance(1s);
    EXPECT_TRUE(page.scripts.isEmpty());

    // A change below the third decimal prints the same text: still nothing to send.
    coordinator.apply(0.2501f, 0.28f, 0.0f, true);
    tick();
    EXPECT_TRUE(page.scripts.isEmpty());

    coordinator.apply(0.3f, 0.28f, 0.0f, true);
    tick();
    EXPECT_EQ(page.takeScripts(),
              QStringList(QStringLiteral("quillSetLevels(0.300,0.280);quillSetActivity(0.000);")));
}

TEST_F(OrbCoordinatorTest, ThemeChangeIsSentOnceAtTheNextTick)
{
    coordinator.start();
    coordinator.pageLoaded();
    coordinator.apply(0.1f, 0.0f, 0.0f, true);
    tick();
    EXPECT_EQ(page.takeScripts().last(), QStringLiteral("quillSetTheme('dark')"));

    coordinator.apply(0.1f, 0.0f, 0.0f, false);
    tick();
    EXPECT_EQ(page.takeScripts(), QStringList(QStringLiteral("quillSetTheme('light')")));
    scheduler.advance(1s);
    EXPECT_TRUE(page.scripts.isEmpty());

    // Dark and back to light between two ticks: the page already shows light.
    coordinator.apply(0.1f, 0.0f, 0.0f, true);
    coordinator.apply(0.1f, 0.0f, 0.0f, false);
    tick();
    EXPECT_TRUE(page.scripts.isEmpty());
}

TEST_F(OrbCoordinatorTest, AReloadReceivesTheThemeAndLevelsAgain)
{
    coordinator.start();
    coordinator.pageLoaded();
    coordinator.apply(0.0f, 0.28f, 0.0f, true);
    tick();
    page.takeScripts();

    // While the page is unloaded nothing is sent; the next pageLoaded resends both scripts, even
    // though the values are unchanged.
    coordinator.pageUnloaded();
    scheduler.advance(1s);
    EXPECT_TRUE(page.scripts.isEmpty());

    coordinator.pageLoaded();
    tick();
    EXPECT_EQ(page.takeScripts(),
              QStringList({QStringLiteral("quillSetLevels(0.000,0.280);quillSetActivity(0.000);"),
                           QStringLiteral("quillSetTheme('dark')")}));
}

TEST_F(OrbCoordinatorTest, SendsNothingOnceTheViewIsGone)
{
    coordinator.start();
    coordinator.pageLoaded();
    // While the page is not present, ticks deliver nothing, so when it returns the first tick
    // still sends both the levels and the theme.
    page.present = false;
    scheduler.advance(1s);
    EXPECT_TRUE(page.scripts.isEmpty());

    // The view back (a new one): it gets everything, since nothing reached the old one.
    page.present = true;
    tick();
    EXPECT_EQ(page.takeScripts().size(), 2);
}

TEST_F(OrbCoordinatorTest, StartTwiceKeepsOneTimerAndStopEndsIt)
{
    coordinator.start();
    // A second start does not add a timer; activeTimerCount stays at 1.
    coordinator.start();
    EXPECT_EQ(scheduler.activeTimerCount(), 1u);
    coordinator.pageLoaded();
    coordinator.stop();
    EXPECT_FALSE(coordinator.isRunning());
    scheduler.advance(1s);
    EXPECT_TRUE(page.scripts.isEmpty());
}

TEST(OrbCoordinatorLifetime, DestroyingTheCoordinatorCancelsItsTimer)
{
    ManualScheduler scheduler;
    FakePage page;
    {
        // Leaving this scope destroys the coordinator, and that must end its timer before the
        // scheduler advances.
        OrbCoordinator coordinator(scheduler, page);
        coordinator.start();
        coordinator.pageLoaded();
    }
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
    scheduler.advance(1s);
    EXPECT_TRUE(page.scripts.isEmpty());
}

} // namespace

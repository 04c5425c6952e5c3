/*
 * Exercises the presentation rules the panel shows. These cover level-meter bar heights, the talk
 * ring's scale, connection labels and colours, draft trimming, billing credit text, plan labels
 * and links, panel texts and shortcut recording. Most are free functions checked against case
 * tables. The ViewRules object is also checked, since it takes the same inputs as QVariant values,
 * the way QML passes them. Two helpers build BillingInfo snapshots: one with an active
 * subscription and one with only a status. Both carry the same account and top-up links, so link
 * expectations stay comparable.
 */
#include "ui/ViewRules.h"

#include "ui/BillingPresentation.h"
#include "ui/Composer.h"
#include "ui/ConnectionPresentation.h"
#include "ui/LevelMeter.h"
#include "ui/PanelTexts.h"

#include <QLocale>

#include <clocale>
#include <gtest/gtest.h>
#include <limits>

using namespace quillmark;
using namespace quillmark::ui;

namespace {

// Non-finite inputs. The ring scale and credit text below expect them to give the same result as
// zero or a negative value, and the meter expects the same for NaN.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// An active subscription with both links set, which makes billingLinks return Top up followed by
// Manage on web.
BillingInfo subscribed(double balance)
{
    BillingInfo b;
    b.balanceUsd = balance;
    b.subscriptionActive = true;
    b.subscriptionStatus = QStringLiteral("active");
    b.accountUrl = QStringLiteral("https://billing.example.org/acct");
    b.topupUrl = QStringLiteral("https://billing.example.org/top");
    return b;
}

// subscriptionActive is left at BillingInfo's default, so the status string alone drives the plan
// label. The balance defaults to 2.
BillingInfo unsubscribed(const char* status, double balance = 2)
{
    BillingInfo b;
    b.balanceUsd = balance;
    b.subscriptionStatus = QString::fromUtf8(status);
    b.accountUrl = QStringLiteral("https://billing.example.org/acct");
    b.topupUrl = QStringLiteral("https://billing.example.org/top");
    return b;
}

} // namespace

TEST(LevelMeterRule, BarHeights)
{
    struct Case {
        double level;
        bool active;
        double middle;
        double ends;
    } const cases[] = {
        {1.0, true, 20.0, 8.1},                   // full level: ends keep 30% of the middle's reach
        {0.0, true, 3.68, 3 + 0.68 * 0.3},        // the 0.04 floor while active
        {notANumber, true, 3.68, 3 + 0.68 * 0.3}, // not a number counts as silence
        {-1.0, true, 3.68, 3 + 0.68 * 0.3},       //
        {0.5, true, 11.5, 3 + 8.5 * 0.3},         //
        {1.0, false, 3.0, 3.0},                   // inactive: a flat row of dots
        {0.7, false, 3.0, 3.0},                   //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " active " << c.active);
        const QList<double> heights = levelMeterBarHeights(c.level, panelMeterBars, c.active);
        ASSERT_EQ(heights.size(), 13);
        EXPECT_NEAR(heights[6], c.middle, 1e-9);
        EXPECT_NEAR(heights[0], c.ends, 1e-9);
        EXPECT_NEAR(heights[12], c.ends, 1e-9);
        // Comparing i with i + 1 for i up to 5 covers every step up to the middle bar at index 6,
        // and the mirror check covers the other half.
        for (int i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(heights[i], heights[12 - i]) << "symmetric at " << i;
            EXPECT_LE(heights[i], heights[i + 1]) << "rising towards the middle at " << i;
        }
    }
}

// With 0 bars the result is empty. One bar is the middle at full height 20. Two bars are both ends
// at 8.1, with no middle.
TEST(LevelMeterRule, OddBarCountsKeepTheirShape)
{
    EXPECT_TRUE(levelMeterBarHeights(1, 0, true).isEmpty());
    EXPECT_EQ(levelMeterBarHeights(1, 1, true), QList<double>{20.0}); // a lone bar is the middle
    const QList<double> two = levelMeterBarHeights(1, 2, true);
    ASSERT_EQ(two.size(), 2);
    EXPECT_NEAR(two[0], 8.1, 1e-9); // both are ends
    EXPECT_NEAR(two[1], 8.1, 1e-9);
}

// The expected scale is 1 + 0.18 × level for levels in [0, 1]: 0.5 gives 1.09, and 2 is held at
// 1.18. Negative, NaN and infinite levels give 1.0, as does any level when not listening.
TEST(TalkButtonRule, RingScale)
{
    struct Case {
        double level;
        bool listening;
        double scale;
    } const cases[] = {
        {2.0, true, 1.18}, {1.0, true, 1.18},       {0.5, true, 1.09},     {0.0, true, 1.0},
        {-0.3, true, 1.0}, {notANumber, true, 1.0}, {infinity, true, 1.0}, {0.9, false, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(talkRingScale(c.level, c.listening), c.scale, 1e-9)
            << c.level << " " << c.listening;
}

// Only the connecting state pulses. A failure reads "Disconnected" whether or not it carries a
// message, and unauthorized shares the "failed" colour key.
TEST(ConnectionRule, LabelsColoursAndPulse)
{
    struct Case {
        BackendConnectionState state;
        const char* label;
        const char* colour;
        bool pulses;
    } const cases[] = {
        {BackendConnectionState::disconnected(), "Offline", "idle", false},
        {BackendConnectionState::connecting(), "Connecting…", "connecting", true},
        {BackendConnectionState::connected(), "Connected", "connected", false},
        {BackendConnectionState::unauthorized(), "Not authorized", "failed", false},
        {BackendConnectionState::failed(QStringLiteral("socket reset")), "Disconnected", "failed",
         false},
        {BackendConnectionState::failed({}), "Disconnected", "failed", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connectionLabel(c.state), QString::fromUtf8(c.label));
        EXPECT_EQ(connectionColor(c.state), QLatin1String(c.colour)) << c.label;
        EXPECT_EQ(connectionPulses(c.state), c.pulses) << c.label;
    }
}

// Trimming removes surrounding whitespace, including non-breaking and em spaces, but keeps inner
// newlines. A draft can be sent exactly when its trimmed text is non-empty.
TEST(ComposerRule, TrimmingAndCanSend)
{
    struct Case {
        const char* draft;
        const char* sent;
    } const cases[] = {
        {"", ""},
        {"   \n\t  \n", ""},
        {"  hello there \n", "hello there"},
        {"\nline one\nline two\n", "line one\nline two"},
        {"\u00a0non-breaking\u2003", "non-breaking"},
    };
    for (const Case& c : cases) {
        const QString draft = QString::fromUtf8(c.draft);
        EXPECT_EQ(trimmedDraft(draft), QString::fromUtf8(c.sent)) << c.draft;
        // The expected sent text being non-empty is the condition for canSend.
        EXPECT_EQ(canSend(draft), *c.sent != '\0') << c.draft;
    }
}

// Credit shows a dollar sign and two decimals. A missing snapshot and negative, negative-zero, NaN
// or infinite balances all show $0.00. 0.005 rounds up to $0.01, and large sums have no grouping
// separators.
TEST(BillingRule, CreditText)
{
    struct Case {
        std::optional<BillingInfo> billing;
        const char* text;
    } const cases[] = {
        {std::nullopt, "$0.00"},
        {subscribed(12.5), "$12.50"},
        {unsubscribed("", 2), "$2.00"},
        {unsubscribed("", -3), "$0.00"},
        {unsubscribed("", -0.0), "$0.00"},
        {unsubscribed("", notANumber), "$0.00"},
        {unsubscribed("", infinity), "$0.00"},
        {unsubscribed("", 0.005), "$0.01"},
        {unsubscribed("", 1234567.891), "$1234567.89"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(creditText(c.billing), QLatin1String(c.text))
            << (c.billing ? c.billing->balanceUsd : -1);
}

TEST(BillingRule, CreditTextIgnoresTheLocale)
{
    // Copied into a std::string because the buffer setlocale returns can be overwritten by the
    // next setlocale call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // A German locale would write 12,50; the rule must still give a dot.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(creditText(subscribed(12.5)), QLatin1String("$12.50"));
    // Both locales are put back before the final check, so later tests run under the original
    // ones.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_TRUE(german) << "the de_DE.UTF-8 locale is missing: scripts/setup generates it";
}

// With no snapshot, the subscribe link points to the website's /account page; with a snapshot, it
// uses accountUrl. Only the exact lowercase "past_due" reads "Payment due", and "PAST_DUE" falls
// back to "Free plan". A subscriber gets Top up before Manage on web.
TEST(BillingRule, PlanLabelAndLinks)
{
    const QString website = QStringLiteral(QUILLMARK_WEBSITE_URL);
    struct Case {
        std::optional<BillingInfo> billing;
        const char* plan;
        bool subscribed;
        QList<BillingLink> links;
    } const cases[] = {
        {std::nullopt,
         "Free plan",
         false,
         {{QStringLiteral("Subscribe · $29/mo"), QUrl(website + QStringLiteral("/account"))}}},
        {subscribed(12.5),
         "Subscribed",
         true,
         {{QStringLiteral("Top up"), QUrl(QStringLiteral("https://billing.example.org/top"))},
          {QStringLiteral("Manage on web"),
           QUrl(QStringLiteral("https://billing.example.org/acct"))}}},
        {unsubscribed("past_due"),
         "Payment due",
         false,
         {{QStringLiteral("Subscribe · $29/mo"),
           QUrl(QStringLiteral("https://billing.example.org/acct"))}}},
        {unsubscribed("canceled"),
         "Free plan",
         false,
         {{QStringLiteral("Subscribe · $29/mo"),
           QUrl(QStringLiteral("https://billing.example.org/acct"))}}},
        {unsubscribed(""),
         "Free plan",
         false,
         {{QStringLiteral("Subscribe · $29/mo"),
           QUrl(QStringLiteral("https://billing.example.org/acct"))}}},
        {unsubscribed("PAST_DUE"),
         "Free plan",
         false,
         {{QStringLiteral("Subscribe · $29/mo"),
           QUrl(QStringLiteral("https://billing.example.org/acct"))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        EXPECT_EQ(planLabel(c.billing), QLatin1String(c.plan));
        EXPECT_EQ(isSubscribed(c.billing), c.subscribed);
        EXPECT_EQ(billingLinks(c.billing), c.links);
    }
}

// A top-up address is kept only if it is a valid http or https address with a host. Empty text,
// plain words, file, javascript and ftp schemes, an https address with no host and a host
// containing a space all drop Top up, leaving Manage on web alone.
TEST(BillingRule, LinksThatAreNotWebAddressesAreLeftOut)
{
    const char* const refused[] = {
        "",         "not an address",      "file:///etc/passwd",   "javascript:alert(1)",
        "https://", "ftp://example.org/x", "https://exa mple.org/"};
    for (const char* address : refused) {
        BillingInfo b = subscribed(1);
        b.topupUrl = QString::fromUtf8(address);
        const QList<BillingLink> links = billingLinks(b);
        ASSERT_EQ(links.size(), 1) << address;
        EXPECT_EQ(links[0].title, QStringLiteral("Manage on web")) << address;
    }
    BillingInfo plain = subscribed(1);
    plain.topupUrl = QStringLiteral("http://billing.example.org/top");
    // Plain http passes, so both links remain.
    EXPECT_EQ(billingLinks(plain).size(), 2);
}

TEST(PanelTextRule, TypedNoteFooterAndKeyBindingTexts)
{
    // A missing and an empty note kind both fall back to "a draft".
    EXPECT_EQ(typedNoteLabel(std::nullopt), QStringLiteral("a draft"));
    EXPECT_EQ(typedNoteLabel(QString()), QStringLiteral("a draft"));
    EXPECT_EQ(typedNoteLabel(QStringLiteral("an email reply")), QStringLiteral("an email reply"));

    EXPECT_EQ(footerEmail(QString()), QStringLiteral("Signed in"));
    EXPECT_EQ(footerEmail(QStringLiteral("ada@example.org")), QStringLiteral("ada@example.org"));

    const QString binding = QStringLiteral("Alt+Space");
    EXPECT_EQ(talkTooltip(false, binding), QStringLiteral("Talk (Alt+Space)"));
    EXPECT_EQ(talkTooltip(true, binding), QStringLiteral("Stop (Alt+Space)"));
    EXPECT_EQ(composerPlaceholder(binding), QStringLiteral("Message, or hold Alt+Space to talk"));
    EXPECT_EQ(emptyStateHint(binding),
              QStringLiteral("Press the mic below or use Alt+Space from anywhere."));

    // Keycaps split on "+", except that a "+" standing as the key itself is kept. So "Ctrl++"
    // gives Ctrl and +, a lone "+" gives +, and empty text gives no keys.
    struct Case {
        const char* binding;
        QStringList keys;
    } const cases[] = {
        {"Alt+Space", {QStringLiteral("Alt"), QStringLiteral("Space")}},
        {"Ctrl+Alt+Space",
         {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Space")}},
        {"Ctrl++", {QStringLiteral("Ctrl"), QStringLiteral("+")}},
        {"+", {QStringLiteral("+")}},
        {"F9", {QStringLiteral("F9")}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keycaps(QString::fromUtf8(c.binding)), c.keys) << c.binding;
}

// Modifiers are written in the order Ctrl, Alt, Shift, Meta. The keypad modifier is dropped, and
// Backtab becomes Shift+Tab. A plain key alone still gives text. A key that is itself a modifier,
// or Key_unknown, gives empty text.
TEST(PanelTextRule, ARecordedKeyBecomesPortableTextOnceItIsMoreThanModifiers)
{
    const ViewRules rules;
    struct Case {
        int key;
        int modifiers;
        const char* text;
    } const cases[] = {
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+K"},
        {Qt::Key_Space, Qt::AltModifier, "Alt+Space"},
        {Qt::Key_F9, Qt::MetaModifier, "Meta+F9"},
        {Qt::Key_Plus, Qt::ControlModifier, "Ctrl++"},
        {Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, "Ctrl+5"},
        {Qt::Key_Backtab, Qt::ShiftModifier | Qt::AltModifier, "Alt+Shift+Tab"},
        {Qt::Key_K, Qt::NoModifier, "K"},
        {Qt::Key_Control, Qt::ControlModifier, ""},
        {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, ""},
        {Qt::Key_Super_L, Qt::MetaModifier, ""},
        {Qt::Key_unknown, Qt::AltModifier, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.recordedShortcut(c.key, c.modifiers), QString::fromUtf8(c.text)) << c.text;
}

TEST(PanelTextRule, HeaderAndWebsite)
{
    EXPECT_EQ(headerLeadingPadding(true), 78);
    EXPECT_EQ(headerTopPadding(true), 5);
    EXPECT_EQ(headerLeadingPadding(false), 16);
    EXPECT_EQ(headerTopPadding(false), 12);
    // The tooltip is expected to end with the host of QUILLMARK_WEBSITE_URL; the assertion first
    // makes sure that host is not empty.
    const QString host = QUrl(QStringLiteral(QUILLMARK_WEBSITE_URL)).host();
    ASSERT_FALSE(host.isEmpty());
    EXPECT_EQ(memoryTooltip(),
              QStringLiteral("Learn & manage what Quillmark remembers — opens ") + host);
}

TEST(ViewRulesForQml, BillingArrivesAsTheStatesVariant)
{
    const ViewRules rules;
    // Without a snapshot the state's property is an empty variant.
    EXPECT_EQ(rules.creditText(QVariant()), QStringLiteral("$0.00"));
    EXPECT_EQ(rules.planLabel(QVariant()), QStringLiteral("Free plan"));
    const QVariant snapshot = QVariant::fromValue(subscribed(12.5));
    EXPECT_EQ(rules.creditText(snapshot), QStringLiteral("$12.50"));
    EXPECT_TRUE(rules.isSubscribed(snapshot));
    // Each link reaches QML as a map with "title" and "url" entries.
    const QVariantList links = rules.billingLinks(snapshot);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Top up"));
    EXPECT_EQ(links[0].toMap().value(QStringLiteral("url")).toUrl(),
              QUrl(QStringLiteral("https://billing.example.org/top")));
    // Anything else is no snapshot.
    EXPECT_EQ(rules.planLabel(QVariant(QStringLiteral("Subscribed"))), QStringLiteral("Free plan"));

    // Of the three tested pairs, only true with false presents onboarding.
    EXPECT_TRUE(rules.presentsOnboarding(true, false));
    EXPECT_FALSE(rules.presentsOnboarding(true, true));
    EXPECT_FALSE(rules.presentsOnboarding(false, false));
}

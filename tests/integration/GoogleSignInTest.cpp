// Google sign-in against a local authorization server, with a "browser" that follows the page's
// redirect to the loopback listener as a user's browser would.
#include "backend/auth/GoogleSignIn.h"

#include "backend/auth/AuthError.h"
#include "backend/auth/TimedPost.h"
#include "support/FakeOAuthServer.h"
#include "support/ManualScheduler.h"
#include "support/StubHttpServer.h"
#include "support/WaitFor.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// Fetches the page and follows its redirect; `tamper` may change the redirect first.
class TestBrowser final : public BrowserOpener {
public:
    // Records every URL it is given. With follow set, it fetches the page without letting Qt
    // follow the redirect, so the Location header can be read here. It lets tamper change that
    // address once, then requests it, and the body of that second answer lands in page. Both
    // branches return true, so the sign-in always sees the page as opened.
    bool open(const QUrl& url) override
    {
        opened.append(url);
        if (!follow)
            return true;
        QNetworkRequest request(url);
        // ManualRedirectPolicy stops the reply at the redirect, so its Location header can be read
        // below instead of being followed automatically.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, [this, reply] {
            reply->deleteLater();
            QUrl next = reply->header(QNetworkRequest::LocationHeader).toUrl();
            // std::exchange empties tamper before calling it. A later open, such as a retry in the
            // sign-in's own page, therefore follows the redirect unchanged.
            if (tamper)
                std::exchange(tamper, nullptr)(next); // once
            QNetworkReply* landing = m_network.get(QNetworkRequest(next));
            QObject::connect(landing, &QNetworkReply::finished, [this, landing] {
                landing->deleteLater();
                // page is set only when the loopback listener's answer arrives, which is after
                // open has returned. Tests wait for it to become non-empty.
                page = landing->readAll();
            });
        });
        return true;
    }

    bool follow = true;
    std::function<void(QUrl&)> tamper; ///< changes the next redirect

    QList<QUrl> opened;
    QByteArray page;

private:
    QNetworkAccessManager m_network;
};

class GoogleSignInTest : public ::testing::Test {
public:
    // Built from the fake server's endpoints. Tests copy it and change one field, such as the
    // client ID or the token URI, to build the failing cases.
    GoogleSignIn::Client client() const
    {
        return {QStringLiteral("client-1.apps.example"), QStringLiteral("installed-secret"),
                server.authUri(), server.tokenUri()};
    }
    bool signIn(GoogleSignIn::Client c)
    {
        // The callback keeps the outcome in result. waitFor gives up after 10 seconds and returns
        // false, and every caller asserts on that.
        signInFlow.start(c, [this](GoogleSignIn::Result r) { result = std::move(r); });
        return waitFor([this] { return result.has_value(); }, 10s);
    }
    // Empty unless a Failure is held, so after a success it adds nothing to an assertion's
    // message.
    QString failureText() const
    {
        return result && std::holds_alternative<Failure>(*result)
                   ? std::get<Failure>(*result).description
                   : QString();
    }

    FakeOAuthServer server;
    TestBrowser browser;
    ManualScheduler scheduler;
    // Declared after scheduler and browser because members are constructed in declaration order,
    // and the flow is given both at construction.
    GoogleSignIn signInFlow{scheduler, browser};
    std::optional<GoogleSignIn::Result> result;
};

TEST_F(GoogleSignInTest, TheCodeIsExchangedWithTheVerifier)
{
    ASSERT_TRUE(signIn(client()));
    ASSERT_TRUE(std::holds_alternative<GoogleTokens>(*result)) << failureText().toStdString();
    EXPECT_EQ(std::get<GoogleTokens>(*result).idToken, server.idToken);
    EXPECT_EQ(std::get<GoogleTokens>(*result).accessToken, QStringLiteral("access-1"));

    // Parses the query of the first authorization URL the flow opened.
    const QUrlQuery page(browser.opened.first());
    EXPECT_EQ(page.queryItemValue(QStringLiteral("client_id")),
              QStringLiteral("client-1.apps.example"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    // The listener's port differs from run to run, so only the loopback prefix is checked.
    EXPECT_TRUE(page.queryItemValue(QStringLiteral("redirect_uri"))
                    .startsWith(QStringLiteral("http://127.0.0.1:")));
    // The form the fake server last received for a code exchange carries the installed client's
    // secret.
    EXPECT_TRUE(server.lastTokenForm.contains("client_secret=installed-secret"));
    ASSERT_TRUE(waitFor([&] { return !browser.page.isEmpty(); }, 5s));
    EXPECT_TRUE(browser.page.contains("You can return to Quillmark."));
}

TEST_F(GoogleSignInTest, NoClientIdOpensNothing)
{
    GoogleSignIn::Client none = client();
    none.clientId.clear();
    ASSERT_TRUE(signIn(none));
    // An empty client ID ends the flow with this failure before any page is opened.
    EXPECT_EQ(failureText(), failure(AuthError::googleProviderNotEnabled).description);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(GoogleSignInTest, AnAnswerWithoutThisSignInsStateIsIgnored)
{
    const struct {
        const char* name;
        std::function<void(QUrlQuery&)> change;
    } cases[] = {
        {"another state",
         [](QUrlQuery& query) {
             query.removeQueryItem(QStringLiteral("state"));
             query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
         }},
        {"no state", [](QUrlQuery& query) { query.removeQueryItem(QStringLiteral("state")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the fixture's shared state and notes the server's exchange count, so
        // the comparison below counts only this case's exchanges.
        result.reset();
        browser.page.clear();
        const int exchanges = server.tokenRequests;
        // c is captured by reference. It outlives the redirect because the loop waits for the page
        // before moving on.
        browser.tamper = [&c](QUrl& url) {
            QUrlQuery query(url);
            c.change(query);
            url.setQuery(query);
        };
        signInFlow.start(client(), [this](GoogleSignIn::Result r) { result = std::move(r); });
        // The listener answers the altered redirect with a page of its own but keeps the sign-in
        // running.
        ASSERT_TRUE(waitFor([&] { return !browser.page.isEmpty(); }, 10s));
        EXPECT_TRUE(browser.page.contains("does not belong to the sign-in in progress"));
        EXPECT_FALSE(result.has_value()) << "the sign-in goes on";
        EXPECT_EQ(server.tokenRequests, exchanges) << "that code is never exchanged";

        // The user finishes in the sign-in's own page.
        browser.open(browser.opened.last());
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 10s));
        EXPECT_TRUE(std::holds_alternative<GoogleTokens>(*result)) << failureText().toStdString();
    }
}

TEST_F(GoogleSignInTest, ASecondStartBringsThePageUpAgainAndBothHearTheOneOutcome)
{
    // With follow off, open only records the URL, so both starts happen while the flow waits for
    // the browser.
    browser.follow = false;
    std::vector<GoogleSignIn::Result> first;
    std::vector<GoogleSignIn::Result> second;
    signInFlow.start(client(), [&](GoogleSignIn::Result r) { first.push_back(std::move(r)); });
    signInFlow.start(client(), [&](GoogleSignIn::Result r) { second.push_back(std::move(r)); });
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[1], browser.opened[0]) << "the same page, the same listener";
    EXPECT_TRUE(first.empty()) << "nothing is cancelled";

    browser.follow = true;
    // Following the page once completes the single sign-in, and both callbacks must hear its
    // outcome.
    browser.open(browser.opened.first());
    ASSERT_TRUE(waitFor([&] { return !first.empty() && !second.empty(); }, 10s));
    ASSERT_TRUE(std::holds_alternative<GoogleTokens>(first[0]));
    EXPECT_EQ(std::get<GoogleTokens>(second[0]).idToken, std::get<GoogleTokens>(first[0]).idToken);
    // Two callers, yet only one code exchange reaches the server.
    EXPECT_EQ(server.tokenRequests, 1);
    EXPECT_EQ(first.size() + second.size(), 2u) << "each hears it once";
    EXPECT_FALSE(signInFlow.showPageAgain()) << "no page once it is over";
}

TEST_F(GoogleSignInTest, ASecondStartDuringTheCodeExchangeOpensNoPageAndHearsTheOneOutcome)
{
    // The stub keeps the token request open, so the second start arrives while the exchange is in
    // progress.
    StubHttpServer tokenEndpoint; // holds its answer until told
    GoogleSignIn::Client slow = client();
    slow.tokenUri = tokenEndpoint.url(QStringLiteral("/token"));
    std::vector<GoogleSignIn::Result> first;
    std::vector<GoogleSignIn::Result> second;
    signInFlow.start(slow, [&](GoogleSignIn::Result r) { first.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return tokenEndpoint.requests() == 1; }, 10s));

    signInFlow.start(slow, [&](GoogleSignIn::Result r) { second.push_back(std::move(r)); });
    // Once the code has arrived, the second start attaches to the running exchange instead of
    // opening the page again.
    EXPECT_EQ(browser.opened.size(), 1) << "the page's redirect would reach a closed listener";
    EXPECT_FALSE(signInFlow.showPageAgain());
    EXPECT_TRUE(first.empty() && second.empty());

    // Releasing the held answer ends both waiters with the same tokens.
    tokenEndpoint.answerNext(200, "application/json",
                             R"({"id_token":"id-1","access_token":"access-1"})");
    ASSERT_TRUE(waitFor([&] { return !first.empty() && !second.empty(); }, 10s));
    ASSERT_EQ(first.size() + second.size(), 2u) << "each hears it once";
    ASSERT_TRUE(std::holds_alternative<GoogleTokens>(second[0]));
    EXPECT_EQ(std::get<GoogleTokens>(second[0]).idToken, QStringLiteral("id-1"));
    EXPECT_EQ(tokenEndpoint.requests(), 1);
}

TEST_F(GoogleSignInTest, ATokenEndpointThatNeverAnswersTimesOut)
{
    StubHttpServer silent; // takes the request and never answers
    GoogleSignIn::Client hanging = client();
    hanging.tokenUri = silent.url(QStringLiteral("/token"));
    signInFlow.start(hanging, [this](GoogleSignIn::Result r) { result = std::move(r); });
    ASSERT_TRUE(waitFor([&] { return silent.requests() == 1; }, 10s));
    // ManualScheduler moves time only when told. One millisecond short of identityRequestTimeout
    // leaves the exchange pending, and the last millisecond fires the time-out.
    scheduler.advance(identityRequestTimeout - 1ms);
    EXPECT_FALSE(result.has_value());
    scheduler.advance(1ms);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(failureText(),
              QStringLiteral("Google sign-in failed: The identity service did not answer within "
                             "30 seconds."));
}

TEST_F(GoogleSignInTest, AWrongVerifierIsRefusedByTheTokenEndpoint)
{
    // A code taken from another sign-in does not match this sign-in's verifier.
    browser.tamper = [](QUrl& url) {
        // Swaps in a code that does not belong to this sign-in's verifier. The state is kept, so
        // the listener accepts the answer and the code exchange is refused with invalid_grant.
        QUrlQuery query(url);
        query.removeQueryItem(QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("code"), QStringLiteral("code-999"));
        url.setQuery(query);
    };
    ASSERT_TRUE(signIn(client()));
    EXPECT_EQ(failureText(), QStringLiteral("Google sign-in failed: invalid_grant"));
}

TEST_F(GoogleSignInTest, CancellationMissingTokenAndTimeout)
{
    // The authorization server answers with access_denied, which the flow reports as a
    // cancellation.
    server.authorizationError = QStringLiteral("access_denied");
    ASSERT_TRUE(signIn(client()));
    EXPECT_EQ(failureText(), GoogleSignIn::cancelledText());
    // The browser still gets its page, though the sign-in ended at once.
    EXPECT_TRUE(waitFor([&] { return !browser.page.isEmpty(); }, 5s));
    EXPECT_TRUE(browser.page.contains("You can return to Quillmark."));

    result.reset();
    server.authorizationError.clear();
    // An empty ID token in the token answer yields the missingGoogleIDToken failure.
    server.idToken.clear();
    ASSERT_TRUE(signIn(client()));
    EXPECT_EQ(failureText(), failure(AuthError::missingGoogleIDToken).description);

    result.reset();
    browser.follow = false; // the user never finishes in the browser
    signInFlow.start(client(), [this](GoogleSignIn::Result r) { result = std::move(r); });
    // GoogleSignIn::timeout bounds the wait for the browser. One second short leaves the sign-in
    // open, and the next second ends it as cancelled.
    scheduler.advance(GoogleSignIn::timeout - 1s);
    EXPECT_FALSE(result.has_value());
    scheduler.advance(1s);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(failureText().startsWith(QStringLiteral("Google sign-in was cancelled")));
    // The listener is closed: a late redirect reaches nothing.
    const QUrl redirect(
        QUrlQuery(browser.opened.last()).queryItemValue(QStringLiteral("redirect_uri")));
    // A manager of its own, so this request does not go through the browser's.
    QNetworkAccessManager network;
    QNetworkReply* late =
        network.get(QNetworkRequest(QUrl(redirect.toString() + QStringLiteral("?code=x&state=y"))));
    ASSERT_TRUE(waitFor([&] { return late->isFinished(); }, 5s));
    // A refused connection shows that the listener's port was closed when the sign-in timed out.
    EXPECT_EQ(late->error(), QNetworkReply::ConnectionRefusedError);
    // This reply was never given deleteLater, so the test deletes it itself.
    delete late;
}

} // namespace
} // namespace quillmark::testing

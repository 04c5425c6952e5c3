// Google sign-in against a local authorization server, with a "browser" that follows the page's
// redirect to the loopback listener as a user's browser would.
#include "backend/auth/GoogleSignIn.h"

#include "backend/auth/AuthError.h"
#include "support/FakeOAuthServer.h"
#include "support/ManualScheduler.h"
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
    bool open(const QUrl& url) override
    {
        opened.append(url);
        if (!follow)
            return true;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, [this, reply] {
            reply->deleteLater();
            QUrl next = reply->header(QNetworkRequest::LocationHeader).toUrl();
            if (tamper)
                tamper(next);
            QNetworkReply* landing = m_network.get(QNetworkRequest(next));
            QObject::connect(landing, &QNetworkReply::finished, [this, landing] {
                landing->deleteLater();
                page = landing->readAll();
            });
        });
        return true;
    }

    bool follow = true;
    std::function<void(QUrl&)> tamper;
    QList<QUrl> opened;
    QByteArray page;

private:
    QNetworkAccessManager m_network;
};

class GoogleSignInTest : public ::testing::Test {
public:
    GoogleSignIn::Client client() const
    {
        return {QStringLiteral("client-1.apps.example"), QStringLiteral("installed-secret"),
                server.authUri(), server.tokenUri()};
    }
    bool signIn(GoogleSignIn::Client c)
    {
        signInFlow.start(c, [this](GoogleSignIn::Result r) { result = std::move(r); });
        return waitFor([this] { return result.has_value(); }, 10s);
    }
    QString failureText() const
    {
        return result && std::holds_alternative<Failure>(*result)
                   ? std::get<Failure>(*result).description
                   : QString();
    }

    FakeOAuthServer server;
    TestBrowser browser;
    ManualScheduler scheduler;
    GoogleSignIn signInFlow{scheduler, browser};
    std::optional<GoogleSignIn::Result> result;
};

TEST_F(GoogleSignInTest, TheCodeIsExchangedWithTheVerifier)
{
    ASSERT_TRUE(signIn(client()));
    ASSERT_TRUE(std::holds_alternative<GoogleTokens>(*result)) << failureText().toStdString();
    EXPECT_EQ(std::get<GoogleTokens>(*result).idToken, server.idToken);
    EXPECT_EQ(std::get<GoogleTokens>(*result).accessToken, QStringLiteral("access-1"));

    const QUrlQuery page(browser.opened.first());
    EXPECT_EQ(page.queryItemValue(QStringLiteral("client_id")),
              QStringLiteral("client-1.apps.example"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_TRUE(page.queryItemValue(QStringLiteral("redirect_uri"))
                    .startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(server.lastTokenForm.contains("client_secret=installed-secret"));
    ASSERT_TRUE(waitFor([&] { return !browser.page.isEmpty(); }, 5s));
    EXPECT_TRUE(browser.page.contains("You can return to Quillmark."));
}

TEST_F(GoogleSignInTest, NoClientIdOpensNothing)
{
    GoogleSignIn::Client none = client();
    none.clientId.clear();
    ASSERT_TRUE(signIn(none));
    EXPECT_EQ(failureText(), failure(AuthError::googleProviderNotEnabled).description);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(GoogleSignInTest, AnAnswerWithAnotherStateIsRefused)
{
    browser.tamper = [](QUrl& url) {
        QUrlQuery query(url);
        query.removeQueryItem(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
        url.setQuery(query);
    };
    ASSERT_TRUE(signIn(client()));
    EXPECT_EQ(failureText(), QStringLiteral("The sign-in answer did not belong to this sign-in."));
    EXPECT_EQ(server.tokenRequests, 0) << "the code is never exchanged";
}

TEST_F(GoogleSignInTest, AWrongVerifierIsRefusedByTheTokenEndpoint)
{
    // A code taken from another sign-in does not match this sign-in's verifier.
    browser.tamper = [](QUrl& url) {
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
    server.authorizationError = QStringLiteral("access_denied");
    ASSERT_TRUE(signIn(client()));
    EXPECT_EQ(failureText(), GoogleSignIn::cancelledText());

    result.reset();
    server.authorizationError.clear();
    server.idToken.clear();
    ASSERT_TRUE(signIn(client()));
    EXPECT_EQ(failureText(), failure(AuthError::missingGoogleIDToken).description);

    result.reset();
    browser.follow = false; // the user never finishes in the browser
    signInFlow.start(client(), [this](GoogleSignIn::Result r) { result = std::move(r); });
    scheduler.advance(GoogleSignIn::timeout - 1s);
    EXPECT_FALSE(result.has_value());
    scheduler.advance(1s);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(failureText().startsWith(QStringLiteral("Google sign-in was cancelled")));
    // The listener is closed: a late redirect reaches nothing.
    const QUrl redirect(
        QUrlQuery(browser.opened.last()).queryItemValue(QStringLiteral("redirect_uri")));
    QNetworkAccessManager network;
    QNetworkReply* late =
        network.get(QNetworkRequest(QUrl(redirect.toString() + QStringLiteral("?code=x&state=y"))));
    ASSERT_TRUE(waitFor([&] { return late->isFinished(); }, 5s));
    EXPECT_EQ(late->error(), QNetworkReply::ConnectionRefusedError);
    delete late;
}

} // namespace
} // namespace quillmark::testing

// Sign-in end to end: Google's part played by a local authorization server, the identity
// platform by its emulator that scripts/test starts (FIREBASE_AUTH_EMULATOR_HOST).
#include "backend/auth/AuthError.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/KeyringSessionStore.h"
#include "backend/auth/TimedPost.h"
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "core/QtScheduler.h"
#include "support/FakeOAuthServer.h"
#include "support/FakePlatform.h"
#include "support/FakeServices.h"
#include "support/ManualScheduler.h"
#include "support/StubHttpServer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <qt6keychain/keychain.h>

#include <csignal>
#include <gtest/gtest.h>

namespace quillmark {

// Failures print as their text.
inline void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << failure.description.toStdString();
}

namespace testing {
namespace {

using namespace std::chrono_literals;

/// Follows the authorization page's redirect to the loopback listener, as a browser would.
class RedirectFollower final : public BrowserOpener {
public:
    // Counts and records each URL it is given. Unlike a browser that stops at the redirect, it
    // lets Qt follow the redirect (NoLessSafeRedirectPolicy allows http to http), so the loopback
    // listener receives the code. The body of the answer is never read. It returns true even when
    // it does not follow.
    bool open(const QUrl& url) override
    {
        ++opened;
        pages.append(url);
        if (!follow)
            return true;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        // The reply deletes itself once finished; nothing else holds it.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    }
    int opened = 0;
    QList<QUrl> pages;
    bool follow = true; ///< false: the user has not finished in the browser yet

private:
    QNetworkAccessManager m_network;
};

class IdentityTest : public ::testing::Test {
public:
    // A missing emulator host fails the test here, before the body runs. The Google endpoints go
    // to the fake OAuth server, and both identity endpoints go to paths under the emulator's host.
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST"))
            << "these tests need the identity emulator that scripts/test starts";
        // Starts from the built-in configuration, so fields not set here, such as projectId, keep
        // their built-in values.
        config = IdentityConfig::builtIn();
        config.apiKey = QStringLiteral("fake-api-key");
        config.clientId = QStringLiteral("client-1");
        config.authUri = google.authUri();
        config.tokenUri = google.tokenUri();
        const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
        config.identityToolkitUri =
            QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(host));
        config.secureTokenUri =
            QUrl(QStringLiteral("http://%1/securetoken.googleapis.com/v1/token").arg(host));
    }

    std::unique_ptr<AuthService> makeService()
    {
        // Each report from the service adds one to reports. Tests reset the counter before making
        // a new service.
        auto service = std::make_unique<AuthService>(config, store, browser, scheduler);
        service->onAuthChange = [this] { ++reports; };
        return service;
    }

    /// An address no earlier run has used: the emulator keeps its users while it runs.
    static QString freshEmail(const QString& name)
    {
        // The first 12 hex digits of a new UUID make each address unique, for example name-<12 hex
        // digits>@example.com.
        return QStringLiteral("%1-%2@example.com")
            .arg(name, QUuid::createUuid().toString(QUuid::Id128).left(12));
    }

    /// Signs `auth` in with Google as `email`; the failure, if any.
    std::optional<Failure> signInAs(AuthService& auth, const QString& email)
    {
        // The fake server hands out an unsigned ID token for email, so the identity platform's
        // sign-in is made as that address.
        google.idToken = gateway::unsignedIdToken(email, QStringLiteral("client-1"));
        // The outer optional stays empty until the callback runs; the inner one holds the failure,
        // or nullopt on success.
        std::optional<std::optional<Failure>> outcome;
        auth.signIn([&](std::optional<Failure> failure) { outcome = failure; });
        // With no answer in time the caller gets a Failure, so an ASSERT_EQ against nullopt fails
        // and shows "no answer".
        if (!waitFor([&] { return outcome.has_value(); }))
            return Failure{QStringLiteral("no answer")};
        return *outcome;
    }

    /// The token `auth` hands out, once it answers.
    static std::optional<TokenResult> tokenOf(AuthService& auth)
    {
        std::optional<TokenResult> token;
        auth.idToken([&](TokenResult result) { token = std::move(result); });
        // waitFor's result is ignored: an empty optional is returned when no answer came.
        waitFor([&] { return token.has_value(); });
        return token;
    }

    std::optional<IdentitySession> stored()
    {
        std::optional<IdentitySession> session;
        // session is read as soon as load returns, so this sees only a callback that has already
        // run by then.
        store.load([&](std::optional<IdentitySession> loaded) { session = std::move(loaded); });
        return session;
    }

    /// A session as a earlier run left it in the store: no ID token, only what restores it.
    void storeSession(const QString& refreshToken, const QString& email)
    {
        // Only a refresh token, a made-up user ID and an email are set, as a restored session
        // would have them.
        IdentitySession session;
        session.refreshToken = refreshToken;
        session.userId = QStringLiteral("u-") + email;
        session.email = email;
        store.save(session);
    }

    /// Changes a user through the emulator's administrative API ("update" or "delete").
    static bool administer(const QString& action, const QJsonObject& body)
    {
        const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
        // Posts to the emulator's administrative accounts:update or accounts:delete path for the
        // demo-test project.
        QNetworkRequest request(
            QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/demo-test/"
                                "accounts:%2")
                     .arg(host, action)));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer owner");
        QNetworkAccessManager network;
        QNetworkReply* reply =
            network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        // A reply still running after the default wait counts as a failure.
        waitFor([&] { return reply->isFinished(); });
        const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
        delete reply;
        return ok;
    }

    FakeOAuthServer google;
    RedirectFollower browser;
    // Timers run on the real event loop. Tests that need to control time build a ManualScheduler
    // of their own.
    QtScheduler scheduler;
    MemorySessionStore store;
    IdentityConfig config;
    int reports = 0;
};

// Empty for a token or for no answer at all, so startsWith and contains checks fail in those
// cases.
QString failureText(const std::optional<TokenResult>& token)
{
    return token && std::holds_alternative<Failure>(*token) ? std::get<Failure>(*token).description
                                                            : QString();
}

TEST_F(IdentityTest, SignInTokenRestoreAndSignOut)
{
    std::unique_ptr<AuthService> auth = makeService();
    // Nothing is restoring before bootstrap.
    EXPECT_FALSE(auth->isRestoring());
    auth->bootstrap();
    // If the store answered before bootstrap returned, the report is already in and restoring is
    // over. Otherwise it is still restoring and nothing has been reported.
    EXPECT_EQ(auth->isRestoring(), reports == 0) << "restoring until the store has answered";
    ASSERT_TRUE(waitFor([&] { return reports == 1; }));
    EXPECT_FALSE(auth->isRestoring());
    EXPECT_FALSE(auth->isSignedIn()) << "nobody stored: the report says so";

    std::optional<TokenResult> token;
    // The callback runs before idToken returns when nobody is signed in, as the assertion below
    // requires.
    auth->idToken([&](TokenResult result) { token = result; });
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(std::get<Failure>(*token).description, QStringLiteral("Not signed in."));

    std::optional<std::optional<Failure>> signedIn;
    auth->signIn([&](std::optional<Failure> failure) { signedIn = failure; });
    // One report from bootstrap and one from the sign-in. The address below is the fake server's
    // default ID token.
    ASSERT_TRUE(waitFor([&] { return signedIn.has_value() && reports == 2; }));
    ASSERT_FALSE(signedIn->has_value()) << signedIn->value().description.toStdString();
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("ada@example.com"));
    // An emulator token lasts about an hour, so more than 50 minutes left shows a fresh one.
    EXPECT_GT(auth->tokenValidity().value_or(0s), 50min);

    token.reset();
    auth->idToken([&](TokenResult result) { token = result; });
    ASSERT_TRUE(token.has_value());
    ASSERT_TRUE(std::holds_alternative<QString>(*token));
    // Two dots separate a JWT's three parts.
    EXPECT_EQ(std::get<QString>(*token).count(u'.'), 2) << "a JWT";

    // A new run restores the stored session silently.
    auth.reset();
    reports = 0;
    std::unique_ptr<AuthService> restored = makeService();
    restored->bootstrap();
    // The second call must add no report, which reports == 1 below checks.
    restored->bootstrap(); // once is enough
    ASSERT_TRUE(waitFor([&] { return reports == 1; }));
    EXPECT_TRUE(restored->isSignedIn());
    EXPECT_EQ(restored->currentUserEmail(), QStringLiteral("ada@example.com"));

    restored->signOut();
    // Sign-out reports before it returns.
    EXPECT_EQ(reports, 2);
    EXPECT_FALSE(restored->isSignedIn());
    std::optional<IdentitySession> left;
    store.load([&](std::optional<IdentitySession> session) { left = session; });
    EXPECT_FALSE(left.has_value()) << "sign-out clears the store";
}

TEST_F(IdentityTest, ATokenCloseToItsExpiryIsRefreshedFirst)
{
    std::unique_ptr<AuthService> auth = makeService();
    std::chrono::minutes later{0};
    // The clock returns the current time shifted by later minutes, so the token ages without the
    // test waiting.
    auth->setClock(
        [&later] { return QDateTime::currentDateTimeUtc().addSecs(later.count() * 60); });
    std::optional<std::optional<Failure>> signedIn;
    auth->signIn([&](std::optional<Failure> failure) { signedIn = failure; });
    ASSERT_TRUE(waitFor([&] { return signedIn.has_value(); }));
    ASSERT_FALSE(signedIn->has_value());

    const auto tokenNow = [&] {
        std::optional<TokenResult> token;
        auth->idToken([&](TokenResult result) { token = std::move(result); });
        waitFor([&] { return token.has_value(); });
        return token;
    };
    later = 54min; // six minutes left: handed out as it is
    ASSERT_TRUE(tokenNow().has_value());
    // Validity is measured against the shifted clock: about 60 minutes minus 54 leaves at most 6.
    // The refresh threshold therefore lies between 4 and 6 minutes left.
    EXPECT_LE(auth->tokenValidity().value_or(0s), 6min);
    later = 56min; // four minutes left: refreshed first
    const std::optional<TokenResult> token = tokenNow();
    ASSERT_TRUE(token.has_value());
    EXPECT_TRUE(std::holds_alternative<QString>(*token));
    EXPECT_GT(auth->tokenValidity().value_or(0s), 50min) << "a fresh token";
}

TEST_F(IdentityTest, AStoredSessionCountsAtOnceAndIsForgottenWhenTheServiceRefusesIt)
{
    const struct {
        const char* name;
        QString action; ///< what happens to the user between the runs
    } cases[] = {
        {"a refresh token the service never issued", {}},
        {"the user disabled", QStringLiteral("update")},
        {"the user deleted", QStringLiteral("delete")},
    };
    // Each case leaves a session the emulator will refuse: a made-up refresh token, or a real one
    // whose user is then disabled or deleted through the administrative API.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = freshEmail(QStringLiteral("refused"));
        if (c.action.isEmpty()) {
            storeSession(QStringLiteral("not-a-refresh-token"), email);
        } else {
            std::unique_ptr<AuthService> earlier = makeService();
            ASSERT_EQ(signInAs(*earlier, email), std::nullopt);
            // The session the earlier sign-in saved holds the emulator's user ID, which the
            // administrative request names as localId.
            QJsonObject body{{QStringLiteral("localId"), stored()->userId}};
            if (c.action == u"update")
                body.insert(QStringLiteral("disableUser"), true);
            ASSERT_TRUE(administer(c.action, body));
        }
        reports = 0;
        std::unique_ptr<AuthService> auth = makeService();
        auth->bootstrap();
        // The stored session is reported during bootstrap itself, before any refresh has been
        // answered.
        ASSERT_EQ(reports, 1) << "the stored session is reported at once";
        EXPECT_TRUE(auth->isSignedIn());
        EXPECT_EQ(auth->currentUserEmail(), email);

        // The start's refresh is refused. That second report signs the user out and clears the
        // store.
        ASSERT_TRUE(waitFor([&] { return reports == 2; })) << "the refresh is refused";
        EXPECT_FALSE(auth->isSignedIn());
        EXPECT_FALSE(stored().has_value()) << "the store forgets it";
    }
}

TEST_F(IdentityTest, WithoutTheIdentityServiceAStoredSessionIsKept)
{
    // Listening on port 0 picks a free port. The probe closes at the end of the block, which
    // leaves a port that nothing listens on.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    StubHttpServer portal;
    // A 200 answer with HTML where JSON is expected.
    portal.answerWith(200, "text/html", "<html><body>Log in to the hotel Wi-Fi</body></html>");
    StubHttpServer broken;
    broken.answerWith(503, "text/html", "<html><body>Service Unavailable</body></html>");
    const struct {
        const char* name;
        QUrl tokenUri;
    } cases[] = {
        {"no network", QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(closedPort))},
        {"a captive portal's page", portal.url(QStringLiteral("/token"))},
        {"a server error", broken.url(QStringLiteral("/token"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the refresh endpoint changes per case, so the start's refresh fails for reasons
        // other than a refusal.
        config.secureTokenUri = c.tokenUri;
        storeSession(QStringLiteral("refresh-1"), QStringLiteral("kept@example.com"));
        reports = 0;
        std::unique_ptr<AuthService> auth = makeService();
        auth->bootstrap();
        EXPECT_TRUE(auth->isSignedIn());
        // The failure must carry the identity service's prefix. The session stays, no second
        // report is made, and the stored refresh token is untouched.
        const std::optional<TokenResult> token = tokenOf(*auth); // after the start's refresh
        ASSERT_TRUE(token.has_value());
        EXPECT_TRUE(failureText(token).startsWith(
            QStringLiteral("Sign-in with the identity service failed: ")))
            << failureText(token).toStdString();
        EXPECT_TRUE(auth->isSignedIn());
        EXPECT_EQ(reports, 1);
        ASSERT_TRUE(stored().has_value());
        EXPECT_EQ(stored()->refreshToken, QStringLiteral("refresh-1"));
    }
}

TEST_F(IdentityTest, ARefusalDuringARunSignsTheUserOut)
{
    std::unique_ptr<AuthService> auth = makeService();
    std::chrono::minutes later{0};
    auth->setClock(
        [&later] { return QDateTime::currentDateTimeUtc().addSecs(later.count() * 60); });
    ASSERT_EQ(signInAs(*auth, freshEmail(QStringLiteral("disabled-later"))), std::nullopt);
    ASSERT_EQ(reports, 1);
    // Disables the user after sign-in. The current token is still handed out until a refresh is
    // needed.
    ASSERT_TRUE(administer(QStringLiteral("update"), {{QStringLiteral("localId"), stored()->userId},
                                                      {QStringLiteral("disableUser"), true}}));
    later = 56min; // the token needs a refresh
    const std::optional<TokenResult> token = tokenOf(*auth);
    // The refresh is refused with USER_DISABLED. That signs the user out, reports once more and
    // clears the store.
    EXPECT_TRUE(failureText(token).contains(QStringLiteral("USER_DISABLED")))
        << failureText(token).toStdString();
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_EQ(reports, 2);
    EXPECT_FALSE(stored().has_value());
}

TEST_F(IdentityTest, EveryIdentityRequestTimesOut)
{
    // A scheduler of this test's own, so time-outs fire only on advance.
    ManualScheduler clock;
    StubHttpServer hanging; // takes requests and never answers
    config.secureTokenUri = hanging.url(QStringLiteral("/token"));
    storeSession(QStringLiteral("refresh-1"), QStringLiteral("patient@example.com"));
    // Built directly, so its reports are not counted.
    AuthService auth(config, store, browser, clock);
    auth.bootstrap();
    // The bootstrap refresh hangs at the stub, and the idToken call below waits on it.
    ASSERT_TRUE(waitFor([&] { return hanging.requests() == 1; }));
    std::optional<TokenResult> token;
    auth.idToken([&](TokenResult result) { token = std::move(result); });
    // One millisecond short leaves the request pending; the last millisecond fires the time-out.
    clock.advance(identityRequestTimeout - 1ms);
    EXPECT_FALSE(token.has_value());
    clock.advance(1ms);
    EXPECT_EQ(failureText(token), identityTimeoutText());
    EXPECT_TRUE(auth.isSignedIn()) << "a time-out says nothing about the session";
    EXPECT_TRUE(stored().has_value());

    // The platform's sign-in after the browser step.
    auth.signOut();
    // Now the platform's sign-in endpoint hangs too. The browser step passes through the fake
    // OAuth server, and the platform request is the stub's second one.
    config.identityToolkitUri = hanging.url(QStringLiteral("/v1"));
    AuthService signingIn(config, store, browser, clock);
    std::optional<std::optional<Failure>> outcome;
    signingIn.signIn([&](std::optional<Failure> failure) { outcome = failure; });
    ASSERT_TRUE(waitFor([&] { return hanging.requests() == 2; }));
    EXPECT_FALSE(outcome.has_value());
    // A full time-out ends the sign-in with the same text and leaves nobody signed in.
    clock.advance(identityRequestTimeout);
    ASSERT_TRUE(outcome.has_value() && outcome->has_value());
    EXPECT_EQ(outcome->value().description, identityTimeoutText());
    EXPECT_FALSE(signingIn.isSignedIn());
}

TEST_F(IdentityTest, ASignOutAtTheRestoredSessionsReportHasTheLastWord)
{
    ManualScheduler clock;
    StubHttpServer tokens; // would take a refresh and hold it
    config.secureTokenUri = tokens.url(QStringLiteral("/token"));
    storeSession(QStringLiteral("refresh-1"), QStringLiteral("leaving@example.com"));
    AuthService auth(config, store, browser, clock);
    // Signing out from inside the first report makes the sign-out run within bootstrap.
    auth.onAuthChange = [&] {
        ++reports;
        if (auth.isSignedIn())
            auth.signOut();
    };
    auth.bootstrap();
    // The restored session's report, then the sign-out's report.
    EXPECT_EQ(reports, 2);
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_FALSE(stored().has_value());
    // No timer is left running, so advancing by a full time-out below brings no further report.
    EXPECT_EQ(clock.activeTimerCount(), 0u) << "no refresh of the session signed out";
    clock.advance(identityRequestTimeout);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(failureText(tokenOf(auth)), QStringLiteral("Not signed in."));
}

TEST_F(IdentityTest, ARefreshAnswerForASessionNoLongerCurrentIsDropped)
{
    // The start's refresh of the stored user is slow; meanwhile another user signs in.
    const struct {
        const char* name;
        int status;
        QByteArray answer;
    } cases[] = {
        {"a fresh token", 200, R"({"id_token":"token-of-old","expires_in":"3600"})"},
        {"a refusal", 400, R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stub per case, so its request and connection counts start at zero.
        StubHttpServer slow;
        config.secureTokenUri = slow.url(QStringLiteral("/token"));
        storeSession(QStringLiteral("old-refresh"), QStringLiteral("old@example.com"));
        reports = 0;
        std::unique_ptr<AuthService> auth = makeService();
        std::chrono::minutes later{0};
        auth->setClock(
            [&later] { return QDateTime::currentDateTimeUtc().addSecs(later.count() * 60); });
        auth->bootstrap();
        ASSERT_TRUE(waitFor([&] { return slow.requests() == 1; }));
        // The new user signs in while the old user's refresh is still open at the stub.
        ASSERT_EQ(signInAs(*auth, QStringLiteral("new@example.com")), std::nullopt);
        ASSERT_EQ(auth->currentUserEmail(), QStringLiteral("new@example.com"));

        // Releases the old session's answer, either a token or a refusal, after that session has
        // been replaced.
        slow.answerNext(c.status, "application/json", c.answer);
        // One closed connection shows the old answer was delivered before the new refresh starts.
        ASSERT_TRUE(waitFor([&] { return slow.closedConnections() == 1; }));
        // The new user's own refresh is answered after the old one's, so by the time its token
        // arrives the old answer has been dealt with.
        later = 56min;
        std::optional<TokenResult> token;
        auth->idToken([&](TokenResult result) { token = std::move(result); });
        // The new user's refresh is the stub's second request.
        ASSERT_TRUE(waitFor([&] { return slow.requests() == 2; }));
        slow.answerNext(200, "application/json",
                        R"({"id_token":"token-of-new","expires_in":"3600"})");
        ASSERT_TRUE(waitFor([&] { return token.has_value(); }));
        ASSERT_TRUE(std::holds_alternative<QString>(*token)) << failureText(token).toStdString();
        EXPECT_EQ(std::get<QString>(*token), QStringLiteral("token-of-new"));
        EXPECT_TRUE(auth->isSignedIn());
        EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("new@example.com"));
        EXPECT_EQ(reports, 2) << "the old user's answer reported nothing";
        EXPECT_EQ(stored()->email, QStringLiteral("new@example.com"));
        // The store holds the new user's session, not the old refresh token.
        EXPECT_NE(stored()->refreshToken, QStringLiteral("old-refresh"));
    }
}

TEST_F(IdentityTest, SignOutDuringARefreshIsNotUndone)
{
    StubHttpServer slow;
    config.secureTokenUri = slow.url(QStringLiteral("/token"));
    std::unique_ptr<AuthService> auth = makeService();
    std::chrono::minutes later{0};
    auth->setClock(
        [&later] { return QDateTime::currentDateTimeUtc().addSecs(later.count() * 60); });
    ASSERT_EQ(signInAs(*auth, QStringLiteral("leaving@example.com")), std::nullopt);
    later = 56min;
    std::optional<TokenResult> token;
    auth->idToken([&](TokenResult result) { token = std::move(result); });
    // The refresh for the waiting caller is open at the stub when the sign-out happens.
    ASSERT_TRUE(waitFor([&] { return slow.requests() == 1; }));
    auth->signOut();
    slow.answerNext(200, "application/json", R"({"id_token":"late","expires_in":"3600"})");
    // Also waits for the stub's connection to close, so the late answer has been delivered.
    ASSERT_TRUE(waitFor([&] { return token.has_value() && slow.closedConnections() == 1; }));
    EXPECT_EQ(failureText(token), QStringLiteral("Not signed in."))
        << "the caller waiting for the refresh gets no token after the sign-out";
    // Handles any events the late answer queued before checking that nothing was restored.
    QCoreApplication::processEvents();
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(stored().has_value()) << "nothing is written back";
    EXPECT_EQ(failureText(tokenOf(*auth)), QStringLiteral("Not signed in."));
}

TEST_F(IdentityTest, ASecondSignInRequestBringsUpTheSamePageAndHearsTheOneOutcome)
{
    // With follow off, both requests only record the page.
    browser.follow = false;
    std::unique_ptr<AuthService> auth = makeService();
    google.idToken =
        gateway::unsignedIdToken(QStringLiteral("twice@example.com"), QStringLiteral("client-1"));
    QList<std::optional<Failure>> first;
    QList<std::optional<Failure>> second;
    auth->signIn([&](std::optional<Failure> failure) { first.append(failure); });
    auth->signIn([&](std::optional<Failure> failure) { second.append(failure); });
    ASSERT_EQ(browser.pages.size(), 2);
    // The same URL, so both requests share one listener and one state.
    EXPECT_EQ(browser.pages[1], browser.pages[0]);
    EXPECT_TRUE(first.isEmpty()) << "the first request is not cancelled";

    browser.follow = true;
    browser.open(browser.pages.first());
    ASSERT_TRUE(waitFor([&] { return !first.isEmpty() && !second.isEmpty(); }));
    EXPECT_EQ(first, QList<std::optional<Failure>>{std::nullopt});
    EXPECT_EQ(second, QList<std::optional<Failure>>{std::nullopt});
    // One report and one code exchange serve both callers.
    EXPECT_EQ(reports, 1) << "one sign-in";
    EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("twice@example.com"));
    EXPECT_EQ(google.tokenRequests, 1);
}

TEST_F(IdentityTest, WithoutAClientIdSignInSaysSoAndOpensNothing)
{
    config.clientId.clear();
    std::unique_ptr<AuthService> auth = makeService();
    std::optional<std::optional<Failure>> signedIn;
    auth->signIn([&](std::optional<Failure> failure) { signedIn = failure; });
    // The failure arrives before signIn returns.
    ASSERT_TRUE(signedIn.has_value() && signedIn->has_value());
    EXPECT_EQ(signedIn->value().description,
              failure(AuthError::googleProviderNotEnabled).description);
    EXPECT_EQ(browser.opened, 0);
}

TEST_F(IdentityTest, TheSessionIsKeptInTheKeyringAndRestoredFromIt)
{
    // A real keyring store under a test service name. It is cleared first so that entries from
    // earlier runs do not count.
    KeyringSessionStore keyring(QStringLiteral("Quillmark tests"), config.projectId);
    keyring.clear();
    {
        AuthService auth(config, keyring, browser, scheduler);
        std::optional<std::optional<Failure>> signedIn;
        auth.signIn([&](std::optional<Failure> failure) { signedIn = failure; });
        ASSERT_TRUE(waitFor([&] { return signedIn.has_value(); }));
        ASSERT_FALSE(signedIn->has_value());
        // A program about to end waits for this.
        EXPECT_TRUE(keyring.waitForPendingJobs(5s))
            << "the write is done once the keyring has answered";
    }
    // Another run, with nothing in memory: the keyring has the session.
    KeyringSessionStore nextRun(QStringLiteral("Quillmark tests"), config.projectId);
    // The read is answered later; the outer optional shows that the callback ran.
    std::optional<std::optional<IdentitySession>> stored;
    nextRun.load([&](std::optional<IdentitySession> session) { stored = session; });
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    ASSERT_TRUE(stored->has_value()) << "these tests need the keyring that scripts/test starts";
    EXPECT_TRUE(nextRun.keyringAvailable());
    EXPECT_EQ(stored->value().email, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(stored->value().idToken.isEmpty()) << "only what restores the session is kept";

    // The panel's sign-out, through the state, with the real identity service behind it.
    FakeServices others;
    // Fake services except auth, which is the real service reading the keyring.
    ServiceContainer services = others.container();
    auto restored = std::make_shared<AuthService>(config, nextRun, browser, scheduler);
    services.auth = restored;
    FakePlatform platform(others.log);
    QTemporaryDir folder;
    AppSettings settings(folder.filePath(QStringLiteral("Quillmark.conf")));
    // The state's bootstrap restores the session from the keyring through the real service.
    AppState state(services, platform.ports(), settings, scheduler);
    state.bootstrap();
    ASSERT_TRUE(waitFor([&] { return state.isSignedIn(); }));

    state.signOut();
    ASSERT_TRUE(waitFor([&] { return !state.isSignedIn(); }));
    EXPECT_FALSE(restored->isSignedIn());
    std::optional<std::optional<IdentitySession>> after;
    // A new store instance, so the read goes to the keyring itself.
    KeyringSessionStore afterSignOut(QStringLiteral("Quillmark tests"), config.projectId);
    afterSignOut.load([&](std::optional<IdentitySession> session) { after = session; });
    ASSERT_TRUE(waitFor([&] { return after.has_value(); }));
    EXPECT_FALSE(after->has_value()) << "sign-out clears the keyring";
}

TEST_F(IdentityTest, AStoreThatGoesWhileTheKeyringWorksLeavesNothingBehind)
{
    const IdentitySession session{QStringLiteral("id"), QStringLiteral("refresh-1"),
                                  QStringLiteral("user-1"), QStringLiteral("ada@example.com"),
                                  QDateTime::currentDateTimeUtc().addSecs(3600)};
    {
        KeyringSessionStore gone(QStringLiteral("Quillmark tests"), config.projectId);
        // Three writes are queued in order: save, delete, save. The last one decides what the
        // keyring holds.
        gone.save(session);
        gone.clear();
        gone.save(session);
    } // its writes are still on their way to the keyring

    // The keyring answers them after the store has gone; then it answers this read.
    KeyringSessionStore later(QStringLiteral("Quillmark tests"), config.projectId);
    std::optional<std::optional<IdentitySession>> stored;
    // This read is queued after the jobs of the store that went.
    later.load([&](std::optional<IdentitySession> found) { stored = found; });
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    ASSERT_TRUE(stored->has_value()) << "the last write of the store that went is kept";
    EXPECT_EQ(stored->value().refreshToken, QStringLiteral("refresh-1"));
    // Leaves the keyring empty for the tests that follow.
    later.clear();
    EXPECT_TRUE(later.waitForPendingJobs(5s));
}

// A keyring that stops answering (a hung daemon) holds up a program's end only up to the limit;
// once it answers again, the deletion that was waiting arrives.
TEST_F(IdentityTest, AKeyringThatDoesNotAnswerHoldsTheEndOnlyUpToTheLimit)
{
    const QString service = QStringLiteral("Quillmark tests");
    KeyringSessionStore signedIn(service, config.projectId);
    signedIn.save({QString(), QStringLiteral("refresh-1"), QStringLiteral("user-1"),
                   QStringLiteral("ada@example.com"), QDateTime()});
    // The entry is written before the keyring is paused.
    ASSERT_TRUE(signedIn.waitForPendingJobs(5s));
    // Finds the keyring's process as the owner of the secrets service name on the session bus.
    const QDBusReply<uint> keyring = QDBusConnection::sessionBus().interface()->servicePid(
        QStringLiteral("org.freedesktop.secrets"));
    ASSERT_TRUE(keyring.isValid()) << "these tests need the keyring that scripts/test starts";
    {
        // The destructor sends SIGCONT, so the keyring resumes even when an assertion below
        // returns early.
        struct Stopped {
            pid_t pid;
            ~Stopped() { ::kill(pid, SIGCONT); }
        } stopped{pid_t(keyring.value())};
        // SIGSTOP pauses the keyring, so the deletion queued by clear cannot finish.
        ASSERT_EQ(::kill(stopped.pid, SIGSTOP), 0);
        signedIn.clear();
        // While the keyring is paused, a 300 ms limit runs out and the wait returns false.
        EXPECT_FALSE(signedIn.waitForPendingJobs(300ms));
    }
    // After resuming, the pending deletion completes within 20 seconds.
    EXPECT_TRUE(signedIn.waitForPendingJobs(20s));
    KeyringSessionStore later(service, config.projectId);
    std::optional<std::optional<IdentitySession>> stored;
    later.load([&](std::optional<IdentitySession> found) { stored = found; });
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    EXPECT_FALSE(stored->has_value()) << "the sign-out reached the keyring";
}

// A local or test project keeps its session beside the product's, never in its place; the
// product's entry keeps the name it has always had, so what an earlier version stored is read.
TEST_F(IdentityTest, EachIdentityProjectKeepsItsOwnSessionInTheKeyring)
{
    const QString service = QStringLiteral("Quillmark tests");
    const IdentitySession product{QString(), QStringLiteral("refresh-product"),
                                  QStringLiteral("user-1"), QStringLiteral("ada@example.com"),
                                  QDateTime()};
    // The entry as the earlier version wrote it, straight through the keyring's client.
    auto* legacy = new QKeychain::WritePasswordJob(service);
    // Written under the key name with no project in it, and without a plain-file fallback.
    legacy->setKey(QStringLiteral("identity-session"));
    legacy->setInsecureFallback(false);
    legacy->setBinaryData(KeyringSessionStore::serialize(product));
    std::optional<QKeychain::Error> written; // the job deletes itself once it has finished
    // Records the job's error code when it finishes.
    QObject::connect(legacy, &QKeychain::Job::finished,
                     [&](QKeychain::Job* job) { written = job->error(); });
    legacy->start();
    ASSERT_TRUE(waitFor([&] { return written.has_value(); }));
    ASSERT_EQ(*written, QKeychain::NoError)
        << "these tests need the keyring that scripts/test starts";

    // Returns the loaded session, or nullopt also when no answer came within waitFor's default
    // limit.
    const auto load = [](KeyringSessionStore& keyring) {
        std::optional<std::optional<IdentitySession>> loaded;
        keyring.load([&](std::optional<IdentitySession> session) { loaded = session; });
        waitFor([&] { return loaded.has_value(); });
        return loaded.value_or(std::nullopt);
    };
    // The emulator's project, kept in an entry beside the product's.
    KeyringSessionStore local(service, QStringLiteral("demo-test"));
    local.clear();
    IdentitySession localSession = product;
    localSession.refreshToken = QStringLiteral("refresh-local");
    localSession.email = QStringLiteral("dev@quillmark.local");
    local.save(localSession);
    ASSERT_TRUE(local.waitForPendingJobs(5s));

    // The product's project, built in or named by a deployment's identity.conf.
    KeyringSessionStore builtInStore(service, IdentityConfig::builtIn().projectId);
    // Both the built-in project and the production project name find the entry written under the
    // old key.
    ASSERT_TRUE(load(builtInStore).has_value()) << "the earlier version's entry is read";
    KeyringSessionStore productStore(service, QStringLiteral("quillmark-production"));
    KeyringSessionStore localStore(service, QStringLiteral("demo-test"));
    const std::optional<IdentitySession> productLoaded = load(productStore);
    const std::optional<IdentitySession> localLoaded = load(localStore);
    ASSERT_TRUE(productLoaded.has_value()) << "the earlier version's entry is read";
    EXPECT_EQ(productLoaded->refreshToken, QStringLiteral("refresh-product"));
    ASSERT_TRUE(localLoaded.has_value());
    EXPECT_EQ(localLoaded->refreshToken, QStringLiteral("refresh-local"));

    // Signing out of one project leaves the other signed in.
    localStore.clear();
    // Waits for the deletion to reach the keyring before reading back.
    ASSERT_TRUE(localStore.waitForPendingJobs(5s));
    KeyringSessionStore productLater(service, IdentityConfig::builtIn().projectId);
    EXPECT_TRUE(load(productLater).has_value());
    KeyringSessionStore localLater(service, QStringLiteral("demo-test"));
    EXPECT_FALSE(load(localLater).has_value());
    // Removes the product entry so later runs start empty.
    productLater.clear();
    EXPECT_TRUE(productLater.waitForPendingJobs(5s));
}

/// quillmarkctl with the program's own configuration file and keyring entry.
class QuillmarkctlIdentityTest : public IdentityTest {
public:
    void SetUp() override
    {
        // Writes the identity section of the file the program is pointed to by
        // QUILLMARK_IDENTITY_CONFIG below: API key, client ID and the fake server's endpoints.
        IdentityTest::SetUp();
        QSettings file(conf, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("identity"));
        file.setValue(QStringLiteral("apiKey"), QStringLiteral("fake-api-key"));
        file.setValue(QStringLiteral("clientId"), QStringLiteral("client-1"));
        file.setValue(QStringLiteral("authUri"), google.authUri().toString());
        file.setValue(QStringLiteral("tokenUri"), google.tokenUri().toString());
        file.endGroup();
        // Flushes the file to disk before the program reads it.
        file.sync();
    }

    /// An executable script in the test's folder.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Adds a shebang and allows only the owner to read, write and run the script.
        file.write("#!/bin/sh\n" + body);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    }

    /// Runs a command to its end; its exit code and output.
    std::pair<int, QByteArray> run(const QString& command, QProcessEnvironment environment)
    {
        QProcess process;
        environment.insert(QStringLiteral("QUILLMARK_IDENTITY_CONFIG"), conf);
        process.setProcessEnvironment(environment);
        // QUILLMARKCTL_PATH is a macro giving the program's path.
        process.start(QStringLiteral(QUILLMARKCTL_PATH), {command});
        // This process serves the authorization page while it waits.
        waitFor([&] { return process.state() == QProcess::NotRunning; }, 30s);
        const QByteArray errors = process.readAllStandardError();
        // Shows the program's error output only when it fails.
        if (process.exitCode() != 0)
            std::fprintf(stderr, "quillmarkctl %s: %s\n", qPrintable(command), errors.constData());
        return std::pair(process.exitCode(), process.readAllStandardOutput().trimmed());
    }

    QTemporaryDir folder;
    // folder is declared first, so it exists when conf is built from its path.
    const QString conf = folder.filePath(QStringLiteral("identity.conf"));
};

TEST_F(QuillmarkctlIdentityTest, SignsInReportsTheTokenAndSignsOut)
{
    // A "browser" that fetches the page and follows its redirect, opened by the desktop.
    const QString browserScript =
        script(QStringLiteral("browser"), "exec curl -s -L -o /dev/null \"$1\"\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables name the curl script, which follows the redirect to the listener as a browser
    // would.
    environment.insert(QStringLiteral("BROWSER"), browserScript);
    environment.insert(QStringLiteral("DEFAULT_BROWSER"), browserScript);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the desktop opens the browser

    // Clears any session a previous run left; the result is ignored.
    run(QStringLiteral("signout"), environment);
    EXPECT_EQ(run(QStringLiteral("token"), environment),
              std::pair(1, QByteArray("no token: Not signed in.")));
    EXPECT_EQ(run(QStringLiteral("signin"), environment),
              std::pair(0, QByteArray("ada@example.com")));
    const auto [code, text] = run(QStringLiteral("token"), environment);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(text.startsWith("token available, valid for ")) << text.toStdString();
    // A JSON header encoded in base64url begins with "eyJ", so its absence shows the token itself
    // is not printed.
    EXPECT_FALSE(text.contains("eyJ")) << "never the token itself";
    EXPECT_EQ(run(QStringLiteral("signout"), environment), std::pair(0, QByteArray("signed out")));
    EXPECT_EQ(run(QStringLiteral("token"), environment).first, 1);
}

TEST_F(QuillmarkctlIdentityTest, SigninFollowsTheBrowserVariableWithoutADisplay)
{
    // The browser records the address it was given and follows the page.
    const QString opened = folder.filePath(QStringLiteral("opened"));
    const QString browserScript =
        script(QStringLiteral("browser"), "printf '%s\\n' \"$@\" >\"" + opened.toUtf8() +
                                              "\"\nexec curl -s -L -o /dev/null \"$1\"\n");
    // The second case uses a colon-separated list whose first entry does not exist, with %s
    // marking where the address goes.
    const struct {
        const char* name;
        QString variable;
    } cases[] = {
        {"the address after the command", browserScript},
        {"the address in place of %s, after a browser that is missing",
         QStringLiteral("/nonexistent/browser:") + browserScript + QStringLiteral(" %s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(opened);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without display variables, the program must find its browser through BROWSER.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("BROWSER"), c.variable);
        run(QStringLiteral("signout"), environment);
        EXPECT_EQ(run(QStringLiteral("signin"), environment),
                  std::pair(0, QByteArray("ada@example.com")));
        QFile record(opened);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the browser was not run";
        const QList<QByteArray> arguments = record.readAll().trimmed().split('\n');
        // When %s is used, the address replaces it and is not appended as well, so exactly one
        // argument arrives.
        ASSERT_EQ(arguments.size(), 1) << "one argument: the page's address";
        // The argument is the authorization endpoint followed by a query.
        EXPECT_TRUE(arguments[0].startsWith(google.authUri().toEncoded() + "?"))
            << arguments[0].toStdString();
    }
}

} // namespace
} // namespace testing
} // namespace quillmark

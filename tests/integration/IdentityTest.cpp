// Sign-in end to end: Google's part played by a local authorization server, the identity
// platform by its emulator that scripts/test starts (FIREBASE_AUTH_EMULATOR_HOST).
#include "backend/auth/AuthError.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/KeyringSessionStore.h"
#include "core/QtScheduler.h"
#include "support/FakeOAuthServer.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// Follows the authorization page's redirect to the loopback listener, as a browser would.
class RedirectFollower final : public BrowserOpener {
public:
    bool open(const QUrl& url) override
    {
        ++opened;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    }
    int opened = 0;

private:
    QNetworkAccessManager m_network;
};

class IdentityTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST"))
            << "these tests need the identity emulator that scripts/test starts";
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
        auto service = std::make_unique<AuthService>(config, store, browser, scheduler);
        service->onAuthChange = [this] { ++reports; };
        return service;
    }

    FakeOAuthServer google;
    RedirectFollower browser;
    QtScheduler scheduler;
    MemorySessionStore store;
    IdentityConfig config;
    int reports = 0;
};

TEST_F(IdentityTest, SignInTokenRestoreAndSignOut)
{
    std::unique_ptr<AuthService> auth = makeService();
    auth->bootstrap();
    ASSERT_TRUE(waitFor([&] { return reports == 1; }));
    EXPECT_FALSE(auth->isSignedIn()) << "nobody stored: the report says so";

    std::optional<TokenResult> token;
    auth->idToken([&](TokenResult result) { token = result; });
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(std::get<Failure>(*token).description, QStringLiteral("Not signed in."));

    std::optional<std::optional<Failure>> signedIn;
    auth->signIn([&](std::optional<Failure> failure) { signedIn = failure; });
    ASSERT_TRUE(waitFor([&] { return signedIn.has_value() && reports == 2; }));
    ASSERT_FALSE(signedIn->has_value()) << signedIn->value().description.toStdString();
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("ada@example.com"));
    EXPECT_GT(auth->tokenValidity().value_or(0s), 50min);

    token.reset();
    auth->idToken([&](TokenResult result) { token = result; });
    ASSERT_TRUE(token.has_value());
    ASSERT_TRUE(std::holds_alternative<QString>(*token));
    EXPECT_EQ(std::get<QString>(*token).count(u'.'), 2) << "a JWT";

    // A new run restores the stored session silently.
    auth.reset();
    reports = 0;
    std::unique_ptr<AuthService> restored = makeService();
    restored->bootstrap();
    restored->bootstrap(); // once is enough
    ASSERT_TRUE(waitFor([&] { return reports == 1; }));
    EXPECT_TRUE(restored->isSignedIn());
    EXPECT_EQ(restored->currentUserEmail(), QStringLiteral("ada@example.com"));

    restored->signOut();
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
    EXPECT_LE(auth->tokenValidity().value_or(0s), 6min);
    later = 56min; // four minutes left: refreshed first
    const std::optional<TokenResult> token = tokenNow();
    ASSERT_TRUE(token.has_value());
    EXPECT_TRUE(std::holds_alternative<QString>(*token));
    EXPECT_GT(auth->tokenValidity().value_or(0s), 50min) << "a fresh token";
}

TEST_F(IdentityTest, AStoredSessionThatNoLongerWorksIsForgotten)
{
    IdentitySession stale;
    stale.idToken = QStringLiteral("x");
    stale.refreshToken = QStringLiteral("not-a-refresh-token");
    stale.email = QStringLiteral("old@example.com");
    stale.expiresAt = QDateTime::currentDateTimeUtc();
    store.save(stale);
    std::unique_ptr<AuthService> auth = makeService();
    auth->bootstrap();
    ASSERT_TRUE(waitFor([&] { return reports == 1; }));
    EXPECT_FALSE(auth->isSignedIn());
    std::optional<IdentitySession> left;
    store.load([&](std::optional<IdentitySession> session) { left = session; });
    EXPECT_FALSE(left.has_value());
}

TEST_F(IdentityTest, WithoutAClientIdSignInSaysSoAndOpensNothing)
{
    config.clientId.clear();
    std::unique_ptr<AuthService> auth = makeService();
    std::optional<std::optional<Failure>> signedIn;
    auth->signIn([&](std::optional<Failure> failure) { signedIn = failure; });
    ASSERT_TRUE(signedIn.has_value() && signedIn->has_value());
    EXPECT_EQ(signedIn->value().description,
              failure(AuthError::googleProviderNotEnabled).description);
    EXPECT_EQ(browser.opened, 0);
}

TEST_F(IdentityTest, TheSessionIsKeptInTheKeyringAndRestoredFromIt)
{
    KeyringSessionStore keyring(QStringLiteral("Quillmark tests"));
    keyring.clear();
    {
        AuthService auth(config, keyring, browser, scheduler);
        std::optional<std::optional<Failure>> signedIn;
        auth.signIn([&](std::optional<Failure> failure) { signedIn = failure; });
        ASSERT_TRUE(waitFor([&] { return signedIn.has_value(); }));
        ASSERT_FALSE(signedIn->has_value());
    }
    // Another run, with nothing in memory: the keyring has the session.
    KeyringSessionStore nextRun(QStringLiteral("Quillmark tests"));
    std::optional<std::optional<IdentitySession>> stored;
    nextRun.load([&](std::optional<IdentitySession> session) { stored = session; });
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    ASSERT_TRUE(stored->has_value()) << "these tests need the keyring that scripts/test starts";
    EXPECT_TRUE(nextRun.keyringAvailable());
    EXPECT_EQ(stored->value().email, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(stored->value().idToken.isEmpty()) << "only what restores the session is kept";

    AuthService restored(config, nextRun, browser, scheduler);
    restored.onAuthChange = [this] { ++reports; };
    restored.bootstrap();
    ASSERT_TRUE(waitFor([&] { return reports == 1; }));
    EXPECT_TRUE(restored.isSignedIn());

    restored.signOut();
    std::optional<std::optional<IdentitySession>> after;
    KeyringSessionStore afterSignOut(QStringLiteral("Quillmark tests"));
    afterSignOut.load([&](std::optional<IdentitySession> session) { after = session; });
    ASSERT_TRUE(waitFor([&] { return after.has_value(); }));
    EXPECT_FALSE(after->has_value()) << "sign-out clears the keyring";
}

TEST_F(IdentityTest, QuillmarkctlSignsInReportsTheTokenAndSignsOut)
{
    // The program's own configuration file and keyring entry; a "browser" that fetches the
    // page and follows its redirect, as $BROWSER.
    QTemporaryDir folder;
    const QString conf = folder.filePath(QStringLiteral("identity.conf"));
    QSettings file(conf, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("identity"));
    file.setValue(QStringLiteral("apiKey"), QStringLiteral("fake-api-key"));
    file.setValue(QStringLiteral("clientId"), QStringLiteral("client-1"));
    file.setValue(QStringLiteral("authUri"), google.authUri().toString());
    file.setValue(QStringLiteral("tokenUri"), google.tokenUri().toString());
    file.endGroup();
    file.sync();
    const QString browserScript = folder.filePath(QStringLiteral("browser"));
    {
        QFile script(browserScript);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec curl -s -L -o /dev/null \"$1\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }
    const auto run = [&](const QString& command) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMARK_IDENTITY_CONFIG"), conf);
        environment.insert(QStringLiteral("BROWSER"), browserScript);
        environment.insert(QStringLiteral("DEFAULT_BROWSER"), browserScript);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the desktop opens the browser
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLMARKCTL_PATH), {command});
        // This process serves the authorization page while it waits.
        waitFor([&] { return process.state() == QProcess::NotRunning; }, 30s);
        const QByteArray errors = process.readAllStandardError();
        if (process.exitCode() != 0)
            std::fprintf(stderr, "quillmarkctl %s: %s\n", qPrintable(command), errors.constData());
        return std::pair(process.exitCode(), process.readAllStandardOutput().trimmed());
    };

    run(QStringLiteral("signout"));
    EXPECT_EQ(run(QStringLiteral("token")), std::pair(1, QByteArray("no token: Not signed in.")));
    EXPECT_EQ(run(QStringLiteral("signin")), std::pair(0, QByteArray("ada@example.com")));
    const auto [code, text] = run(QStringLiteral("token"));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(text.startsWith("token available, valid for ")) << text.toStdString();
    EXPECT_FALSE(text.contains("eyJ")) << "never the token itself";
    EXPECT_EQ(run(QStringLiteral("signout")), std::pair(0, QByteArray("signed out")));
    EXPECT_EQ(run(QStringLiteral("token")).first, 1);
}

} // namespace
} // namespace quillmark::testing

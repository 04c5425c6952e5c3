/*
 * Checks that an authorization code from DevSignIn stops being redeemable once codeLifetime has
 * passed on a manual clock. Two codes are approved at the same instant, each bound to its own PKCE
 * verifier. One is redeemed just before the lifetime ends and the other exactly at it.
 */
#include "DevSignIn.h"

#include "backend/auth/Pkce.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

using gateway::DevSignIn;
using namespace std::chrono_literals;

// An authorization code is good for a few minutes after the account was chosen.
TEST(DevSignInTest, ACodeExpires)
{
    ManualScheduler scheduler;
    // The sign-in reads time only through this lambda, so advancing the scheduler moves its clock.
    DevSignIn signIn(QStringLiteral("client"), [&] { return scheduler.now(); });
    const auto codeFor = [&](const QByteArray& verifier) {
        DevSignIn::Request request;
        request.clientId = QStringLiteral("client");
        request.redirectUri = QStringLiteral("http://[::1]:4000/");
        request.responseType = QStringLiteral("code");
        request.codeChallenge = QString::fromLatin1(pkce::challengeFor(verifier));
        request.codeChallengeMethod = QStringLiteral("S256");
        // An empty refusal means the request passed every check, so approve can be called on it.
        EXPECT_EQ(signIn.refusal(request), QString());
        return QUrlQuery(signIn.approve(request))
            .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    };
    const auto redeem = [&](const QString& code, const QByteArray& verifier) {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        form.addQueryItem(QStringLiteral("code"), code);
        form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
        form.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://[::1]:4000/"));
        form.addQueryItem(QStringLiteral("client_id"), QStringLiteral("client"));
        return signIn.redeem(form);
    };

    const QByteArray first = pkce::makeVerifier();
    const QByteArray second = pkce::makeVerifier();
    const QString firstCode = codeFor(first);
    const QString secondCode = codeFor(second);
    // With codeLifetime minus one second elapsed the first code is still good. One more second
    // puts the second code exactly at its lifetime, which already counts as expired.
    scheduler.advance(DevSignIn::codeLifetime - 1s);
    EXPECT_EQ(redeem(firstCode, first).status, 200);
    scheduler.advance(1s);
    const DevSignIn::TokenAnswer late = redeem(secondCode, second);
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.body.value(u"error").toString(), QStringLiteral("invalid_grant"));
}

} // namespace
} // namespace quillmark::testing

// Local sign-in: the reference gateway's sign-in pages (--dev) with the identity platform's
// emulator that scripts/test starts (FIREBASE_AUTH_EMULATOR_HOST), and the scripted browser that
// the end-to-end tests give the program as BROWSER.
#include "app/SystemBrowser.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/Pkce.h"
#include "core/QtScheduler.h"
#include "support/GatewayProcess.h"
#include "support/WaitFor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

// Sent in both the authorization request and the redemption form; the ID token's aud claim must
// equal it.
const QString devClient = QStringLiteral("quillmark-dev.apps.googleusercontent.com");
// The loopback redirect address the gateway accepts; the refusal tests vary it.
const QString listener = QStringLiteral("http://127.0.0.1:48213/");

/// One HTTP answer, as it came: nothing is followed.
struct Answer {
    // Stays 0 when the reply has no HTTP status.
    int status = 0;
    QByteArray contentType;
    // Empty when the answer has no Location header, as the refusal tests check.
    QUrl location;
    QByteArray body;

    // A body that is not a JSON object gives an empty object, so its values read as empty.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class LocalSignInTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The emulator's address comes from this variable; without it the test stops here.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST"))
            << "these tests need the identity emulator that scripts/test starts";
        ASSERT_TRUE(gateway.start()) << gateway.errorOutput().toStdString();
        // A valid address means the gateway is serving its sign-in pages.
        ASSERT_TRUE(gateway.signInUrl().isValid());
    }

    QUrl authUri() const
    {
        // Both addresses are resolved against the gateway's sign-in address.
        return gateway.signInUrl().resolved(QUrl(QStringLiteral("o/oauth2/v2/auth")));
    }
    QUrl tokenUri() const { return gateway.signInUrl().resolved(QUrl(QStringLiteral("token"))); }

    Answer send(const QNetworkRequest& request, const QByteArray* form)
    {
        QNetworkRequest manual = request;
        // Redirects are not followed, so a 302 comes back as it is, with its Location, instead of
        // going on to the listener address.
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::ManualRedirectPolicy);
        // A form makes a urlencoded POST; a null form makes a GET.
        if (form)
            manual.setHeader(QNetworkRequest::ContentTypeHeader,
                             QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* reply = form ? network.post(manual, *form) : network.get(manual);
        // Spins the event loop until the reply has finished.
        waitFor([&] { return reply->isFinished(); });
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                      reply->header(QNetworkRequest::LocationHeader).toUrl(), reply->readAll()};
        // The answer holds its own copies of the reply's data, so the reply can go.
        delete reply;
        return answer;
    }
    Answer get(const QUrl& url) { return send(QNetworkRequest(url), nullptr); }
    Answer post(const QUrl& url, const QUrlQuery& form)
    {
        // FullyEncoded, so the state's quotes and angle brackets reach the server percent-encoded.
        const QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8();
        return send(QNetworkRequest(url), &body);
    }

    /// A good authorization request for `verifier`.
    static QUrlQuery authorization(const QByteArray& verifier)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("client_id"), devClient);
        query.addQueryItem(QStringLiteral("redirect_uri"), listener);
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
        // The S256 challenge of the verifier; redeeming the code needs the same verifier.
        query.addQueryItem(QStringLiteral("code_challenge"),
                           QString::fromLatin1(pkce::challengeFor(verifier)));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        // A state with HTML special characters checks that the chooser escapes it and the redirect
        // returns it exactly.
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("st<\"ate>"));
        return query;
    }

    /// The chooser's answer for `query`: `choice` is "account" or "cancel".
    Answer choose(QUrlQuery query, const QString& choice)
    {
        // The choice goes with the same request fields, as the chooser's form posts them.
        query.addQueryItem(QStringLiteral("choice"), choice);
        return post(authUri(), query);
    }

    /// The token address's form for a code.
    static QUrlQuery redemption(const QString& code, const QByteArray& verifier)
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        form.addQueryItem(QStringLiteral("code"), code);
        form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
        form.addQueryItem(QStringLiteral("redirect_uri"), listener);
        form.addQueryItem(QStringLiteral("client_id"), devClient);
        return form;
    }

    static void replace(QUrlQuery& query, const QString& name, const QString& value)
    {
        // Every earlier value is removed; a null value leaves the parameter out altogether.
        query.removeAllQueryItems(name);
        if (!value.isNull())
            query.addQueryItem(name, value);
    }

    GatewayProcess gateway{QStringLiteral(QUILLMARK_GATEWAY_PATH), {QStringLiteral("--dev")}};
    QNetworkAccessManager network;
};

// "Continue with Google" offline: the program's sign-in, the scripted browser as $BROWSER, the
// gateway's pages and the emulator.
TEST_F(LocalSignInTest, SignsInAsTheLocalAccountThroughTheEmulator)
{
    // The built-in identity settings with every address pointed at the gateway's pages or the
    // emulator, and no client secret.
    IdentityConfig config = IdentityConfig::builtIn();
    config.apiKey = QStringLiteral("fake-api-key");
    config.projectId = QStringLiteral("demo-test");
    config.clientId = devClient;
    config.clientSecret.clear();
    config.authUri = authUri();
    config.tokenUri = tokenUri();
    const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    // The emulator serves each identity service under a path named after its host.
    config.identityToolkitUri =
        QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(host));
    config.secureTokenUri =
        QUrl(QStringLiteral("http://%1/securetoken.googleapis.com/v1/token").arg(host));

    QtScheduler scheduler;
    MemorySessionStore store;
    // The scripted browser stands in for the user in the chooser.
    SystemBrowser browser(QStringLiteral(SCRIPTED_BROWSER_PATH));
    AuthService auth(config, store, browser, scheduler);
    // The outer optional is set when the callback runs; an empty inner one means success.
    std::optional<std::optional<Failure>> outcome;
    auth.signIn([&](std::optional<Failure> failure) { outcome = failure; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    // value() is reached only when a failure is present, to print its description.
    ASSERT_FALSE(outcome->has_value()) << outcome->value().description.toStdString();
    EXPECT_TRUE(auth.isSignedIn());
    EXPECT_EQ(auth.currentUserEmail(), QStringLiteral("dev@quillmark.local"));

    std::optional<TokenResult> token;
    // A QString in the TokenResult is the token; another alternative fails the check.
    auth.idToken([&](TokenResult result) { token = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return token.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<QString>(*token));
    EXPECT_FALSE(std::get<QString>(*token).isEmpty()) << "the emulator's ID token";
}

TEST_F(LocalSignInTest, TheChooserCarriesTheRequestAndItsAnswerGoesOnlyToTheListener)
{
    const QByteArray verifier = pkce::makeVerifier();
    // The chooser is what the browser is sent to: a GET with the authorization request.
    const Answer chooser = get([&] {
        QUrl url = authUri();
        url.setQuery(authorization(verifier));
        return url;
    }());
    EXPECT_EQ(chooser.status, 200);
    EXPECT_TRUE(chooser.contentType.startsWith("text/html"));
    EXPECT_TRUE(chooser.body.contains("dev@quillmark.local"));
    // The state sits escaped in the form's field, and nowhere raw.
    EXPECT_TRUE(chooser.body.contains("value=\"st&lt;&quot;ate&gt;\"")) << "escaped in the form";
    EXPECT_FALSE(chooser.body.contains("st<\"ate>"));

    const Answer cancelled = choose(authorization(verifier), QStringLiteral("cancel"));
    EXPECT_EQ(cancelled.status, 302);
    // The Location's query carries the refusal and the state.
    const QUrlQuery refusal(cancelled.location);
    // A cancel goes back only to the listener address, with error=access_denied and the same
    // state.
    EXPECT_EQ(cancelled.location.toString(QUrl::RemoveQuery), listener);
    EXPECT_EQ(refusal.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
    // FullyDecoded, so the state is compared as it was sent.
    EXPECT_EQ(refusal.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
              QStringLiteral("st<\"ate>"));

    const Answer approved = choose(authorization(verifier), QStringLiteral("account"));
    ASSERT_EQ(approved.status, 302);
    EXPECT_EQ(approved.location.toString(QUrl::RemoveQuery), listener);
    const QUrlQuery back(approved.location);
    EXPECT_EQ(back.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
              QStringLiteral("st<\"ate>"));
    // The code from the redirect, redeemed with the verifier whose challenge was sent.
    const Answer tokens =
        post(tokenUri(),
             redemption(back.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), verifier));
    ASSERT_EQ(tokens.status, 200) << tokens.body.toStdString();
    const QJsonObject answer = tokens.json();
    EXPECT_EQ(answer.value(u"token_type").toString(), QStringLiteral("Bearer"));
    EXPECT_GT(answer.value(u"expires_in").toInt(), 0);
    EXPECT_FALSE(answer.value(u"access_token").toString().isEmpty());
    // The ID token is a JWT: three parts joined by dots, the middle one base64url-encoded claims.
    const QList<QByteArray> parts = answer.value(u"id_token").toString().toLatin1().split('.');
    ASSERT_EQ(parts.size(), 3);
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
            .object();
    EXPECT_EQ(claims.value(u"email").toString(), QStringLiteral("dev@quillmark.local"));
    EXPECT_EQ(claims.value(u"aud").toString(), devClient);
}

// A refused authorization request gets an error page, never a redirect: not at the address, and
// not when the chooser's form comes back changed.
TEST_F(LocalSignInTest, RefusedAuthorizationsGetAnErrorPageAndNoRedirect)
{
    const QByteArray verifier = pkce::makeVerifier();
    // Each case changes one parameter of a good request.
    const struct {
        const char* what;
        const char* name;
        QString value;
    } cases[] = {
        {"a redirect away from this computer", "redirect_uri",
         QStringLiteral("http://example.com:48213/")},
        {"a host that only starts like loopback", "redirect_uri",
         QStringLiteral("http://127.0.0.1.example.com/")},
        {"https to loopback", "redirect_uri", QStringLiteral("https://127.0.0.1:48213/")},
        {"user info before a loopback host", "redirect_uri",
         QStringLiteral("http://evil.example@127.0.0.1/")},
        {"another client", "client_id", QStringLiteral("someone-else")},
        {"no challenge", "code_challenge", QString()},
        {"a plain challenge", "code_challenge_method", QStringLiteral("plain")},
        {"a token instead of a code", "response_type", QStringLiteral("token")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QUrlQuery query = authorization(verifier);
        // A null value removes the parameter, as in the "no challenge" case.
        replace(query, QString::fromLatin1(c.name), c.value);
        QUrl url = authUri();
        url.setQuery(query);
        // Each refused request is tried as a GET and posted with both choices; every one gets a
        // 400 HTML page, no Location and no account chooser.
        for (const Answer& answer : {get(url), choose(query, QStringLiteral("account")),
                                     choose(query, QStringLiteral("cancel"))}) {
            EXPECT_EQ(answer.status, 400);
            EXPECT_TRUE(answer.contentType.startsWith("text/html"));
            EXPECT_TRUE(answer.location.isEmpty()) << answer.location.toString().toStdString();
            EXPECT_FALSE(answer.body.contains("dev@quillmark.local")) << "no account chooser";
        }
    }
}

TEST_F(LocalSignInTest, TheTokenAddressRefusesWhatDoesNotMatchTheAuthorization)
{
    // Each case gets a fresh approval and code, then makes one change to the redemption form.
    const struct {
        const char* what;
        std::function<void(QUrlQuery& form)> change;
        int status;
        const char* error;
    } cases[] = {
        {"the verifier of another sign-in",
         [](QUrlQuery& form) {
             replace(form, QStringLiteral("code_verifier"),
                     QString::fromLatin1(pkce::makeVerifier()));
         },
         400, "invalid_grant"},
        {"another redirect_uri",
         [](QUrlQuery& form) {
             replace(form, QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:1/"));
         },
         400, "invalid_grant"},
        {"another client",
         [](QUrlQuery& form) {
             replace(form, QStringLiteral("client_id"), QStringLiteral("someone-else"));
         },
         401, "invalid_client"},
        {"no verifier",
         [](QUrlQuery& form) { replace(form, QStringLiteral("code_verifier"), QString()); }, 400,
         "invalid_request"},
        {"a code never issued",
         [](QUrlQuery& form) {
             replace(form, QStringLiteral("code"), QStringLiteral("4/made-up"));
         },
         400, "invalid_grant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray verifier = pkce::makeVerifier();
        const Answer approved = choose(authorization(verifier), QStringLiteral("account"));
        // The code from the approval's redirect to the listener.
        const QString code =
            QUrlQuery(approved.location).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // An empty code means the approval did not redirect with one.
        ASSERT_FALSE(code.isEmpty());
        QUrlQuery form = redemption(code, verifier);
        c.change(form);
        const Answer refused = post(tokenUri(), form);
        EXPECT_EQ(refused.status, c.status);
        // The token address answers in JSON with an error field and no id_token.
        EXPECT_EQ(refused.json().value(u"error").toString(), QString::fromLatin1(c.error));
        EXPECT_FALSE(refused.json().contains(u"id_token"));
    }

    // A code is good once.
    const QByteArray verifier = pkce::makeVerifier();
    // A fresh approval, so the code has not been redeemed before.
    const Answer approved = choose(authorization(verifier), QStringLiteral("account"));
    const QUrlQuery form = redemption(
        QUrlQuery(approved.location).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
        verifier);
    // The first redemption succeeds; the same form a second time gets invalid_grant.
    EXPECT_EQ(post(tokenUri(), form).status, 200);
    const Answer again = post(tokenUri(), form);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json().value(u"error").toString(), QStringLiteral("invalid_grant"));
}

// A second gateway asked for the same sign-in port says so and does not start.
TEST_F(LocalSignInTest, ASignInPortInUseIsReported)
{
    // A second gateway asked for the port the first one already serves its sign-in pages on.
    GatewayProcess second(QStringLiteral(QUILLMARK_GATEWAY_PATH),
                          {QStringLiteral("--dev"), QStringLiteral("--signin-port"),
                           QString::number(gateway.signInUrl().port())});
    // start fails, and the error output names the sign-in pages.
    EXPECT_FALSE(second.start());
    EXPECT_TRUE(second.errorOutput().contains("cannot serve the sign-in pages"))
        << second.errorOutput().toStdString();
}

} // namespace
} // namespace quillmark::testing

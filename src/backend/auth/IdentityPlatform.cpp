/*
 * Talks to the identity platform's REST endpoints: signInWithGoogle trades Google's tokens for a
 * session and refresh renews a session's ID token. Both post through postWithTimeout and answer
 * with a session, a Failure or an IdentityRefusal, and failureFrom decides which failure an error
 * answer is. Expiries are reckoned from m_clock so tests can move time.
 */
#include "backend/auth/IdentityPlatform.h"

#include "backend/auth/TimedPost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace quillmark {

namespace {

QUrl withKey(QUrl url, const QString& apiKey)
{
    // Any query already in the URL is kept and the key is added to it.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("key"), apiKey);
    url.setQuery(query);
    return url;
}

// The platform's error codes that refuse the session itself. Anything else (a bad API key, a
// server error, a page that is not the platform's answer) may pass and says nothing about it.
bool refusesTheSession(const QString& code)
{
    // Only these codes mean the refresh token or the account itself is no longer accepted.
    static const QStringList codes{QStringLiteral("INVALID_REFRESH_TOKEN"),
                                   QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("USER_DISABLED"),
                                   QStringLiteral("USER_NOT_FOUND")};
    return codes.contains(code);
}

// A refusal when the platform answered with one of its session-refusing codes; otherwise a
// failure with the platform's error text or the transport's.
IdentityPlatform::Result failureFrom(QNetworkReply* reply, const QJsonObject& answer)
{
    const QJsonValue error = answer.value(u"error");
    // {"error": {"code": 400, "message": "TOKEN_EXPIRED"}}; a message may carry details after
    // its code ("TOKEN_EXPIRED : ...").
    QString message = error.toObject().value(u"message").toString();
    // Example: "TOKEN_EXPIRED : details" splits at the space to TOKEN_EXPIRED, and
    // "TOKEN_EXPIRED:details" splits at the colon to the same code.
    const QString code = message.section(u' ', 0, 0).section(u':', 0, 0);
    // An error given as a bare string rather than an object is used as the text but yields no
    // code, so it can never refuse the session.
    if (message.isEmpty())
        message = error.toString();
    if (message.isEmpty())
        message = reply->error() == QNetworkReply::NoError
                      ? QStringLiteral("the answer was not the identity service's")
                      : reply->errorString();
    const Failure failure{
        QStringLiteral("Sign-in with the identity service failed: %1").arg(message)};
    // A refusal also needs a transport error, so a successful reply whose body names such a code
    // counts only as a failure.
    if (reply->error() != QNetworkReply::NoError && refusesTheSession(code))
        return IdentityRefusal{code, failure};
    return failure;
}

} // namespace

const Failure& IdentityPlatform::failureOf(const Result& result)
{
    // The reference points into result and lives only as long as it; a result holding a session
    // makes std::get throw bad_variant_access.
    if (const auto* refusal = std::get_if<IdentityRefusal>(&result))
        return refusal->failure;
    return std::get<Failure>(result);
}

QDateTime IdentityPlatform::expiry(const QJsonValue& seconds) const
{
    // Example: expiresIn "3600" as a string and 3600 as a number both give now plus 3600 seconds;
    // a missing, zero or unparsable value falls back to the same 3600.
    const qint64 value = seconds.isString() ? seconds.toString().toLongLong() : seconds.toInteger();
    return m_clock().addSecs(value > 0 ? value : 3600);
}

IdentityPlatform::IdentityPlatform(IdentityConfig config, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_scheduler(scheduler)
{
}

void IdentityPlatform::signInWithGoogle(const QString& googleIdToken,
                                        const QString& googleAccessToken,
                                        std::function<void(Result)> done)
{
    QUrlQuery postBody;
    postBody.addQueryItem(QStringLiteral("id_token"), googleIdToken);
    if (!googleAccessToken.isEmpty())
        postBody.addQueryItem(QStringLiteral("access_token"), googleAccessToken);
    postBody.addQueryItem(QStringLiteral("providerId"), QStringLiteral("google.com"));
    // The Google tokens travel form-encoded inside the JSON postBody, the access token only when
    // Google returned one.
    const QJsonObject body{{QStringLiteral("postBody"), postBody.toString(QUrl::FullyEncoded)},
                           {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                           {QStringLiteral("returnSecureToken"), true},
                           {QStringLiteral("returnIdpCredential"), true}};
    QUrl url = m_config.identityToolkitUri;
    url.setPath(url.path() + QStringLiteral("/accounts:signInWithIdp"));
    QNetworkRequest request(withKey(url, m_config.apiKey));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    postWithTimeout(
        m_network, m_scheduler, request, QJsonDocument(body).toJson(QJsonDocument::Compact),
        [this, done = std::move(done)](QNetworkReply* reply, bool timedOut) {
            if (timedOut) {
                done(Failure{identityTimeoutText()});
                return;
            }
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            // A reply without idToken is handled as an error answer even when its status is fine.
            if (reply->error() != QNetworkReply::NoError || !answer.contains(u"idToken")) {
                done(failureFrom(reply, answer));
                return;
            }
            const QString email = answer.value(u"email").toString();
            // An empty email becomes nothing rather than an empty string.
            done(IdentitySession{answer.value(u"idToken").toString(),
                                 answer.value(u"refreshToken").toString(),
                                 answer.value(u"localId").toString(),
                                 email.isEmpty() ? std::nullopt : std::optional(email),
                                 expiry(answer.value(u"expiresIn"))});
        });
}

void IdentityPlatform::refresh(const IdentitySession& session, std::function<void(Result)> done)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), session.refreshToken);
    QNetworkRequest request(withKey(m_config.secureTokenUri, m_config.apiKey));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    postWithTimeout(
        m_network, m_scheduler, request, form.toString(QUrl::FullyEncoded).toUtf8(),
        [this, session, done = std::move(done)](QNetworkReply* reply, bool timedOut) {
            if (timedOut) {
                done(Failure{identityTimeoutText()});
                return;
            }
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            // The refresh endpoint answers in snake_case (id_token, expires_in), unlike the
            // camelCase of signInWithIdp.
            if (reply->error() != QNetworkReply::NoError || !answer.contains(u"id_token")) {
                done(failureFrom(reply, answer));
                return;
            }
            // Starting from a copy keeps the user id and email, which are not read from this
            // answer.
            IdentitySession renewed = session;
            renewed.idToken = answer.value(u"id_token").toString();
            // If the answer carries no new refresh token, the old one stays.
            renewed.refreshToken = answer.value(u"refresh_token").toString(session.refreshToken);
            renewed.expiresAt = expiry(answer.value(u"expires_in"));
            done(renewed);
        });
}

} // namespace quillmark

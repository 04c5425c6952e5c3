#include "backend/auth/IdentityPlatform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace quillmark {

namespace {

QUrl withKey(QUrl url, const QString& apiKey)
{
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("key"), apiKey);
    url.setQuery(query);
    return url;
}

// The platform's error text ("INVALID_REFRESH_TOKEN", ...) or the transport's.
Failure failureFrom(QNetworkReply* reply, const QJsonObject& answer)
{
    QString message = answer.value(u"error").toObject().value(u"message").toString();
    if (message.isEmpty())
        message = answer.value(u"error").toString();
    if (message.isEmpty())
        message = reply->errorString();
    return Failure{QStringLiteral("Sign-in with the identity service failed: %1").arg(message)};
}

} // namespace

QDateTime IdentityPlatform::expiry(const QJsonValue& seconds) const
{
    const qint64 value = seconds.isString() ? seconds.toString().toLongLong() : seconds.toInteger();
    return m_clock().addSecs(value > 0 ? value : 3600);
}

IdentityPlatform::IdentityPlatform(IdentityConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config))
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
    const QJsonObject body{{QStringLiteral("postBody"), postBody.toString(QUrl::FullyEncoded)},
                           {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                           {QStringLiteral("returnSecureToken"), true},
                           {QStringLiteral("returnIdpCredential"), true}};
    QUrl url = m_config.identityToolkitUri;
    url.setPath(url.path() + QStringLiteral("/accounts:signInWithIdp"));
    QNetworkRequest request(withKey(url, m_config.apiKey));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply =
        m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (reply->error() != QNetworkReply::NoError || !answer.contains(u"idToken")) {
            done(failureFrom(reply, answer));
            return;
        }
        const QString email = answer.value(u"email").toString();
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
    QNetworkReply* reply = m_network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, reply, session, done = std::move(done)] {
        reply->deleteLater();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (reply->error() != QNetworkReply::NoError || !answer.contains(u"id_token")) {
            done(failureFrom(reply, answer));
            return;
        }
        IdentitySession renewed = session;
        renewed.idToken = answer.value(u"id_token").toString();
        renewed.refreshToken = answer.value(u"refresh_token").toString(session.refreshToken);
        renewed.expiresAt = expiry(answer.value(u"expires_in"));
        done(renewed);
    });
}

} // namespace quillmark

/*
 * Builds a JWT-shaped token whose header names alg "none", whose claims carry the email, audience
 * and a one-hour expiry from now, and whose signature segment is empty.
 */
#include "UnsignedIdToken.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmark::gateway {

QString unsignedIdToken(const QString& email, const QString& audience)
{
    // Each part is compact JSON in base64url without padding, the encoding JWT segments use.
    const auto part = [](const QJsonObject& object) {
        return QJsonDocument(object)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                             {QStringLiteral("aud"), audience},
                             {QStringLiteral("sub"), QStringLiteral("sub-") + email},
                             {QStringLiteral("email"), email},
                             {QStringLiteral("email_verified"), true},
                             {QStringLiteral("iat"), now},
                             {QStringLiteral("exp"), now + 3600}};
    // The trailing dot leaves the third, signature segment empty, giving header.claims. with no
    // signature bytes.
    return QString::fromLatin1(part(header) + '.' + part(claims) + '.');
}

} // namespace quillmark::gateway

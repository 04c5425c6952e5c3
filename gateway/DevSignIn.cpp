/*
 * Implements the local authorization server's rules: it checks an authorization request, turns an
 * approved one into a single-use code stored with its PKCE challenge, redirect address and expiry,
 * and redeems that code for a token answer. approve and redeem share m_grants, keyed by code;
 * approve expects a request for which refusal returned empty, and redeem removes each code it
 * looks up. Answers to the browser go back as query items on the request's redirect address. Token
 * answers are an HTTP status with a JSON body. Time comes only from the injected clock.
 */
#include "DevSignIn.h"

#include "UnsignedIdToken.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace quillmark::gateway {

namespace {

// Draws `bytes` bytes from the system generator and encodes them as unpadded base64url; the 24
// bytes used for codes and tokens give exactly 32 characters.
QString randomText(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The S256 transform is SHA-256 of the verifier's Latin-1 bytes, as unpadded base64url; the
// 32-byte digest always encodes to 43 characters, so a stored challenge made this way also passes
// isPkceText.
QString s256(const QString& verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A PKCE verifier or challenge: 43 to 128 characters of the unreserved set.
bool isPkceText(const QString& text)
{
    if (text.size() < 43 || text.size() > 128)
        return false;
    for (const QChar c : text) {
        const bool unreserved = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                                (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' ||
                                c == u'~';
        if (!unreserved)
            return false;
    }
    return true;
}

// Adds only non-empty items to the redirect address's existing query, so an empty state or scope
// is left out rather than sent empty. A '+' is written as %2B because QUrlQuery leaves it bare and
// a form decoder would read it as a space.
QUrl withAnswer(const QString& redirectUri, const QList<std::pair<QString, QString>>& items)
{
    QUrl target(redirectUri, QUrl::StrictMode);
    QUrlQuery query(target);
    for (const auto& [name, value] : items) {
        if (!value.isEmpty())
            query.addQueryItem(name, QString(value).replace(u'+', QStringLiteral("%2B")));
    }
    target.setQuery(query);
    return target;
}

// A token error: the given status with error and error_description in the body.
DevSignIn::TokenAnswer refused(int status, const QString& error, const QString& description)
{
    return {status, QJsonObject{{QStringLiteral("error"), error},
                                {QStringLiteral("error_description"), description}}};
}

} // namespace

// A parameter absent from the query reads as an empty string, which refusal treats as missing.
DevSignIn::Request DevSignIn::Request::from(const QUrlQuery& query)
{
    const auto value = [&](const char* name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    return Request{value("client_id"),      value("redirect_uri"),          value("response_type"),
                   value("code_challenge"), value("code_challenge_method"), value("state"),
                   value("scope")};
}

// Request::from reads these same names back from the chooser's hidden fields, so a new field needs
// its name in both places.
QList<std::pair<QString, QString>> DevSignIn::Request::items() const
{
    return {{QStringLiteral("client_id"), clientId},
            {QStringLiteral("redirect_uri"), redirectUri},
            {QStringLiteral("response_type"), responseType},
            {QStringLiteral("code_challenge"), codeChallenge},
            {QStringLiteral("code_challenge_method"), codeChallengeMethod},
            {QStringLiteral("state"), state},
            {QStringLiteral("scope"), scope}};
}

DevSignIn::DevSignIn(QString clientId, Clock clock)
    : m_clientId(std::move(clientId)), m_clock(std::move(clock))
{
}

bool DevSignIn::isLoopbackRedirect(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"http" || !url.userInfo().isEmpty() || url.hasFragment())
        return false;
    const QString host = url.host();
    return host == u"127.0.0.1" || host == u"::1" || host == u"localhost";
}

// QUrlQuery does not read '+' as a space, so each '+' becomes %20 first: the body a+b%2Bc decodes
// to "a b+c".
QUrlQuery DevSignIn::formQuery(const QByteArray& body)
{
    return QUrlQuery(QString::fromUtf8(QByteArray(body).replace('+', "%20")));
}

// The first failing check is returned, so a request missing several parameters hears only about
// the first. The method is checked before the challenge's characters.
QString DevSignIn::refusal(const Request& request) const
{
    if (request.clientId.isEmpty())
        return QStringLiteral("Missing required parameter: client_id");
    if (request.clientId != m_clientId)
        return QStringLiteral("The OAuth client was not found: %1").arg(request.clientId);
    if (request.redirectUri.isEmpty())
        return QStringLiteral("Missing required parameter: redirect_uri");
    if (!isLoopbackRedirect(request.redirectUri))
        return QStringLiteral("redirect_uri must be a loopback address (http://127.0.0.1, "
                              "http://[::1] or http://localhost, any port): %1")
            .arg(request.redirectUri);
    if (request.responseType != u"code")
        return QStringLiteral("response_type must be code");
    if (request.codeChallenge.isEmpty())
        return QStringLiteral("Missing required parameter: code_challenge");
    if (request.codeChallengeMethod != u"S256")
        return QStringLiteral("code_challenge_method must be S256");
    if (!isPkceText(request.codeChallenge))
        return QStringLiteral("code_challenge is not a valid S256 challenge");
    return {};
}

QUrl DevSignIn::approve(const Request& request)
{
    const auto now = m_clock();
    // Expired grants are purged each time a code is issued, so unredeemed codes do not pile up.
    m_grants.removeIf([now](const auto& grant) { return grant.value().expiry <= now; });
    const QString code = QStringLiteral("4/dev-") + randomText(24);
    // The challenge and redirect address are kept so that redeem can check the verifier and the
    // redirect; the code lives five minutes.
    m_grants.insert(code, Grant{request.codeChallenge, request.redirectUri, now + codeLifetime});
    return withAnswer(request.redirectUri, {{QStringLiteral("code"), code},
                                            {QStringLiteral("state"), request.state},
                                            {QStringLiteral("scope"), request.scope}});
}

QUrl DevSignIn::deny(const Request& request)
{
    return withAnswer(request.redirectUri,
                      {{QStringLiteral("error"), QStringLiteral("access_denied")},
                       {QStringLiteral("state"), request.state}});
}

DevSignIn::TokenAnswer DevSignIn::redeem(const QUrlQuery& form)
{
    const auto value = [&](const char* name) {
        return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    const QString grantType = value("grant_type");
    const QString code = value("code");
    const QString verifier = value("code_verifier");
    const QString redirectUri = value("redirect_uri");
    const QString clientId = value("client_id");
    // Checks that return before the lookup leave m_grants untouched, so a missing parameter or
    // another client id does not use up the code.
    if (grantType.isEmpty())
        return refused(400, QStringLiteral("invalid_request"),
                       QStringLiteral("Missing required parameter: grant_type"));
    if (grantType != u"authorization_code")
        return refused(400, QStringLiteral("unsupported_grant_type"),
                       QStringLiteral("Invalid grant_type: %1").arg(grantType));
    // The first missing parameter in this order is the one reported.
    for (const char* name : {"code", "code_verifier", "redirect_uri", "client_id"}) {
        if (value(name).isEmpty())
            return refused(
                400, QStringLiteral("invalid_request"),
                QStringLiteral("Missing required parameter: %1").arg(QString::fromLatin1(name)));
    }
    if (clientId != m_clientId)
        return refused(401, QStringLiteral("invalid_client"),
                       QStringLiteral("The OAuth client was not found."));

    // A code is good for one attempt: whatever the outcome, it is gone.
    const std::optional<Grant> grant =
        m_grants.contains(code) ? std::optional<Grant>(m_grants.take(code)) : std::nullopt;
    // Unknown, used and expired codes get the same answer. The code was taken out above, so a
    // failed check below still spends it.
    if (!grant || grant->expiry <= m_clock())
        return refused(400, QStringLiteral("invalid_grant"), QStringLiteral("Bad Request"));
    if (redirectUri != grant->redirectUri)
        return refused(400, QStringLiteral("invalid_grant"),
                       QStringLiteral("redirect_uri does not match the authorization request"));
    // The verifier must itself be 43 to 128 unreserved characters, and its S256 transform must
    // equal the stored challenge.
    if (!isPkceText(verifier) || s256(verifier) != grant->challenge)
        return refused(400, QStringLiteral("invalid_grant"),
                       QStringLiteral("Invalid code verifier."));

    // A random access token and an unsigned ID token for the single local account, issued to the
    // configured client.
    return {200, QJsonObject{
                     {QStringLiteral("access_token"), QStringLiteral("ya29.dev-") + randomText(24)},
                     {QStringLiteral("expires_in"), tokenLifetimeSeconds},
                     {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                     {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                     {QStringLiteral("id_token"), unsignedIdToken(account(), m_clientId)}}};
}

} // namespace quillmark::gateway

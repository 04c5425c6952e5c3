#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>

namespace quillmark::gateway {

/// The authorization server of local sign-in: the OAuth flow of an installed application
/// (authorization code with a PKCE S256 challenge, redirect to a loopback address) for one
/// development client and one local account. It checks requests, issues single-use codes that
/// expire, and redeems them for an unsigned Google ID token.
class DevSignIn {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::minutes codeLifetime{5};
    static constexpr int tokenLifetimeSeconds = 3599;

    static QString account() { return QStringLiteral("dev@quillmark.local"); }

    /// The values of an authorization request, as the query or the chooser's form gives them.
    struct Request {
        QString clientId;
        QString redirectUri;
        QString responseType;
        QString codeChallenge;
        QString codeChallengeMethod;
        QString state;
        QString scope;

        static Request from(const QUrlQuery& query);
        /// The request as query items, to carry through the account chooser.
        QList<std::pair<QString, QString>> items() const;
    };

    /// An answer of the token address: the HTTP status and its JSON body.
    struct TokenAnswer {
        int status = 200;
        QJsonObject body;
    };

    explicit DevSignIn(QString clientId, Clock clock = std::chrono::steady_clock::now);

    QString clientId() const { return m_clientId; }

    /// Why `request` is refused, or empty when it may be shown the account chooser.
    QString refusal(const Request& request) const;
    /// Where the browser goes once the account was chosen: the redirect address with a new code
    /// and the request's state. `request` must have passed `refusal`.
    QUrl approve(const Request& request);
    /// Where the browser goes when the user cancels: the redirect address with access_denied.
    static QUrl deny(const Request& request);
    /// Redeems a code (the token address's form).
    TokenAnswer redeem(const QUrlQuery& form);

    /// True for an http address on 127.0.0.1, [::1] or localhost (any port).
    static bool isLoopbackRedirect(const QString& address);
    /// A query decoded as a form body is: '+' stands for a space.
    static QUrlQuery formQuery(const QByteArray& body);

private:
    struct Grant {
        QString challenge;
        QString redirectUri;
        std::chrono::steady_clock::time_point expiry;
    };

    QString m_clientId;
    Clock m_clock;
    QHash<QString, Grant> m_grants; ///< by code
};

} // namespace quillmark::gateway

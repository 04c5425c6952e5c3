#pragma once

#include "UnsignedIdToken.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace quillmark::testing {

/// A small authorization server on 127.0.0.1 for the sign-in tests. GET /auth redirects to the
/// request's redirect_uri with a code and the request's state; POST /token gives tokens for
/// that code when the PKCE verifier matches its S256 challenge, and 400 invalid_grant otherwise.
class FakeOAuthServer final : public QObject {
    Q_OBJECT
public:
    FakeOAuthServer();

    QUrl authUri() const;
    QUrl tokenUri() const;

    /// The ID token it hands out; empty to hand out none.
    QString idToken =
        gateway::unsignedIdToken(QStringLiteral("ada@example.com"), QStringLiteral("client-1"));
    /// Set to answer the authorization with ?error=... instead of a code.
    QString authorizationError;

    int tokenRequests = 0;
    QByteArray lastTokenForm;

private:
    void onConnection();
    QByteArray answer(const QByteArray& method, const QUrl& target, const QByteArray& body);

    QTcpServer m_server;
    QHash<QString, QByteArray> m_challenges; ///< code to S256 challenge
    int m_nextCode = 1;
};

} // namespace quillmark::testing

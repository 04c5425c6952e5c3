#pragma once

#include "DevSignIn.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>

namespace quillmark::gateway {

/// The local sign-in pages over HTTP on loopback: the authorization address (GET: the account
/// chooser; POST: the chooser's answer, a redirect to the loopback listener) and the token
/// address, at the paths of Google's endpoints. A refused request gets an error page and is never
/// redirected.
class DevSignInPages final : public QObject {
    Q_OBJECT
public:
    static constexpr auto authorizationPath = "/o/oauth2/v2/auth";
    static constexpr auto tokenPath = "/token";

    explicit DevSignInPages(QString clientId, QObject* parent = nullptr);

    /// Listens on 127.0.0.1:`port` (0 picks a free one); false when it cannot.
    bool listen(quint16 port);
    /// The root address, e.g. http://127.0.0.1:8081/
    QUrl url() const;

private:
    QHttpServerResponse authorization(const QHttpServerRequest& request);
    QHttpServerResponse token(const QHttpServerRequest& request);
    QHttpServerResponse index() const;

    DevSignIn m_signIn;
    QHttpServer m_server;
    quint16 m_port = 0;
};

} // namespace quillmark::gateway

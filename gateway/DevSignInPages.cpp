/*
 * Serves the local sign-in over HTTP. Routes map the authorization path, the token path and the
 * root to handlers that turn DevSignIn's answers into HTML pages, redirects or JSON. A GET of the
 * authorization path shows an account chooser whose form carries the whole request back as hidden
 * fields. The POST of that form is checked again and becomes a redirect to the application's
 * loopback address with a code or access_denied. Pages, redirects and JSON answers are marked
 * no-store.
 */
#include "DevSignInPages.h"

#include <QJsonDocument>

namespace quillmark::gateway {

namespace {

using Status = QHttpServerResponder::StatusCode;

// Only the title is escaped here; the body goes in as HTML, so callers escape what they put into
// it. Both placeholders are filled in one pass, so a '%1' in the title is not substituted again.
QByteArray document(const QString& title, const QString& body)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width\">"
               "<title>%1</title><style>"
               "body{font-family:sans-serif;max-width:28em;margin:4em auto;padding:0 1em}"
               "button{display:block;width:100%;margin:.5em 0;padding:.8em;font-size:1em}"
               "</style></head><body>%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body)
        .toUtf8();
}

QHttpServerResponse page(const QString& title, const QString& body, Status status = Status::Ok)
{
    QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"),
                                 document(title, body), status);
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return response;
}

// The reason can echo request values such as the client id or redirect address, hence the
// escaping; the status is 400.
QHttpServerResponse errorPage(const QString& reason)
{
    return page(QStringLiteral("Sign-in request refused"),
                QStringLiteral("<h1>Sign-in request refused</h1><p>%1</p>"
                               "<p>Nothing was sent back to the application.</p>")
                    .arg(reason.toHtmlEscaped()),
                Status::BadRequest);
}

// A 302 to the encoded target: the browser, not this server, carries the answer to the
// application.
QHttpServerResponse redirect(const QUrl& target)
{
    QHttpServerResponse response(Status::Found);
    response.setHeader(QByteArrayLiteral("Location"), target.toEncoded());
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return response;
}

// The int status is cast to the enum; redeem gives 200, 400 or 401.
QHttpServerResponse json(const DevSignIn::TokenAnswer& answer)
{
    QHttpServerResponse response(QByteArrayLiteral("application/json; charset=utf-8"),
                                 QJsonDocument(answer.body).toJson(QJsonDocument::Compact),
                                 Status(answer.status));
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return response;
}

} // namespace

// The grants live in m_signIn, so a code issued by the authorization page is redeemable only
// through this same object's token page.
DevSignInPages::DevSignInPages(QString clientId, QObject* parent)
    : QObject(parent), m_signIn(std::move(clientId))
{
    m_server.route(QString::fromLatin1(authorizationPath),
                   [this](const QHttpServerRequest& request) { return authorization(request); });
    m_server.route(QString::fromLatin1(tokenPath),
                   [this](const QHttpServerRequest& request) { return token(request); });
    m_server.route(QStringLiteral("/"), [this] { return index(); });
}

bool DevSignInPages::listen(quint16 port)
{
    // QHttpServer::listen gives the bound port (the chosen one when port is 0) or 0 on failure;
    // url() builds on m_port.
    m_port = m_server.listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

QUrl DevSignInPages::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QHttpServerResponse DevSignInPages::authorization(const QHttpServerRequest& request)
{
    // POST is the chooser's answer, GET a new request, anything else gets 405.
    const bool answered = request.method() == QHttpServerRequest::Method::Post;
    if (!answered && request.method() != QHttpServerRequest::Method::Get)
        return QHttpServerResponse(Status::MethodNotAllowed);
    // The chooser's answer comes back from the browser: its values are checked again.
    const QUrlQuery values = answered ? DevSignIn::formQuery(request.body()) : request.query();
    const DevSignIn::Request authorizationRequest = DevSignIn::Request::from(values);
    // A refused request gets an error page and no redirect, so an unchecked redirect address is
    // never followed.
    if (const QString refusal = m_signIn.refusal(authorizationRequest); !refusal.isEmpty())
        return errorPage(refusal);

    if (answered) {
        // The value of the button pressed; any other value, or none, neither approves nor denies.
        const QString choice = values.queryItemValue(QStringLiteral("choice"), QUrl::FullyDecoded);
        if (choice == u"account")
            return redirect(m_signIn.approve(authorizationRequest));
        if (choice == u"cancel")
            return redirect(DevSignIn::deny(authorizationRequest));
        return errorPage(QStringLiteral("No account was chosen."));
    }

    QString fields;
    // Every value, even an empty one, becomes a hidden field, escaped so that a quote in a value
    // cannot end the attribute.
    for (const auto& [name, value] : authorizationRequest.items()) {
        fields += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                      .arg(name, value.toHtmlEscaped());
    }
    const QString account = DevSignIn::account().toHtmlEscaped();
    return page(QStringLiteral("Choose an account"),
                QStringLiteral("<h1>Choose an account</h1>"
                               "<p>to continue to Quillmark (local development sign-in)</p>"
                               "<form method=\"post\" action=\"%1\">%2"
                               "<button type=\"submit\" name=\"choice\" value=\"account\" "
                               "id=\"account\">%3</button>"
                               "<button type=\"submit\" name=\"choice\" value=\"cancel\" "
                               "id=\"cancel\">Cancel</button></form>")
                    .arg(QString::fromLatin1(authorizationPath), fields, account));
}

QHttpServerResponse DevSignInPages::token(const QHttpServerRequest& request)
{
    // Only POST with a form body; the status comes from redeem.
    if (request.method() != QHttpServerRequest::Method::Post)
        return QHttpServerResponse(Status::MethodNotAllowed);
    return json(m_signIn.redeem(DevSignIn::formQuery(request.body())));
}

QHttpServerResponse DevSignInPages::index() const
{
    const QString root = url().toString(QUrl::StripTrailingSlash);
    return page(QStringLiteral("Local sign-in"),
                QStringLiteral("<h1>Local sign-in</h1><p>For development only: one account, "
                               "%1, for the client <code>%2</code>.</p><ul>"
                               "<li>authorization: <code>%3%4</code></li>"
                               "<li>token: <code>%3%5</code></li></ul>")
                    .arg(DevSignIn::account().toHtmlEscaped(), m_signIn.clientId().toHtmlEscaped(),
                         root.toHtmlEscaped(), QString::fromLatin1(authorizationPath),
                         QString::fromLatin1(tokenPath)));
}

} // namespace quillmark::gateway

/*
 * Runs one interactive Google sign-in at a time. start opens the authorization page with a fresh
 * PKCE verifier and state, a loopback listener or handleRedirectUrl takes the answer, exchange
 * posts the code, and exchanged turns the reply into tokens. Every caller that joins a running
 * sign-in waits in m_done, and finish is the single exit that clears the timer, listener, pending
 * reply and page and answers them all with one result. An empty m_done means no sign-in runs; an
 * empty m_page means the browser step is over.
 */
#include "backend/auth/GoogleSignIn.h"

#include "backend/auth/AuthError.h"
#include "backend/auth/LoopbackRedirect.h"
#include "backend/auth/Pkce.h"
#include "backend/auth/TimedPost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace quillmark {

GoogleSignIn::GoogleSignIn(Scheduler& scheduler, BrowserOpener& browser, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_browser(browser)
{
}

GoogleSignIn::~GoogleSignIn()
{
    // Dropping the callbacks first means the abort below, or anything it sets off, reaches no
    // caller while this object is destroyed.
    m_done.clear();
    if (m_reply)
        m_reply->abort();
}

QString GoogleSignIn::cancelledText()
{
    return QStringLiteral("Google sign-in was cancelled.");
}

void GoogleSignIn::start(const Client& client, std::function<void(Result)> done)
{
    // A joining caller does not replace the client, so the first caller's options serve both.
    if (!m_done.empty()) {
        m_done.push_back(std::move(done));
        showPageAgain();
        return;
    }
    m_done.push_back(std::move(done));
    // With no client id the failure is reported inside this call, and no listener or timer is left
    // behind.
    if (client.clientId.isEmpty()) {
        finish(failure(AuthError::googleProviderNotEnabled)); // nothing is opened
        return;
    }
    m_client = client;
    // The verifier stays here for the code exchange and only its S256 challenge goes on the page;
    // the state tells this sign-in's redirect from any other.
    m_verifier = pkce::makeVerifier();
    m_state = pkce::makeState();
    m_listener = std::make_unique<LoopbackRedirect>();
    if (!m_listener->listen()) {
        finish(Failure{QStringLiteral("Could not listen for the answer of the sign-in page.")});
        return;
    }
    // The listener chooses the redirect URI once it listens, and exchange must send the same value
    // in the token request.
    m_redirectUri = m_listener->redirectUri();
    m_listener->setExpectedState(m_state);
    m_listener->onRedirect = [this](const QUrlQuery& query) {
        onRedirect(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
                   query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
    };

    QUrl page = client.authUri;
    QUrlQuery query(page);
    query.addQueryItem(QStringLiteral("client_id"), client.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_redirectUri.toString());
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("code_challenge"),
                       QString::fromLatin1(pkce::challengeFor(m_verifier)));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(m_state));
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    page.setQuery(query);
    m_page = page;

    // Armed before the browser opens, so a failed open still ends through finish, which cancels
    // it.
    m_timeout = m_scheduler.after(timeout, [this] {
        finish(Failure{QStringLiteral("Google sign-in was cancelled: the browser gave no answer "
                                      "within 5 minutes.")});
    });
    if (!m_browser.open(page))
        finish(Failure{QStringLiteral("Could not open a web browser for Google sign-in.")});
}

bool GoogleSignIn::showPageAgain()
{
    // Once the redirect has come the listener is closed: the page would lead nowhere.
    if (m_done.empty() || m_page.isEmpty())
        return false;
    return m_browser.open(m_page);
}

void GoogleSignIn::cancel()
{
    if (!m_done.empty())
        finish(Failure{cancelledText()});
}

bool GoogleSignIn::handleRedirectUrl(const QUrl& url)
{
    if (m_done.empty() || m_page.isEmpty() || m_state.isEmpty())
        return false;
    const QUrlQuery query(url);
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1() != m_state)
        return false;
    if (m_listener)
        m_listener->close(); // the browser step is over: no second answer
    onRedirect(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
               query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
    return true;
}

void GoogleSignIn::onRedirect(const QString& code, const QString& error)
{
    m_page.clear(); // the listener has closed: the browser step is over
    if (!error.isEmpty()) {
        // Example: error=access_denied, sent when the user declines, reads as a cancellation;
        // error=server_error becomes "Google sign-in failed: server_error".
        finish(Failure{error == u"access_denied"
                           ? cancelledText()
                           : QStringLiteral("Google sign-in failed: %1").arg(error)});
        return;
    }
    if (code.isEmpty()) {
        finish(Failure{QStringLiteral("Google sign-in failed: no authorization code.")});
        return;
    }
    exchange(code);
}

void GoogleSignIn::exchange(const QString& code)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("client_id"), m_client.clientId);
    if (!m_client.clientSecret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), m_client.clientSecret);
    form.addQueryItem(QStringLiteral("redirect_uri"), m_redirectUri.toString());
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(m_verifier));
    QNetworkRequest request(m_client.tokenUri);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Keeping the reply lets finish abort it; the callback acts only while it is still m_reply, so
    // an aborted reply's late answer is ignored.
    m_reply =
        postWithTimeout(m_network, m_scheduler, request, form.toString(QUrl::FullyEncoded).toUtf8(),
                        [self = QPointer<GoogleSignIn>(this)](QNetworkReply* reply, bool timedOut) {
                            if (self && reply == self->m_reply)
                                self->exchanged(reply, timedOut);
                        });
}

void GoogleSignIn::exchanged(QNetworkReply* reply, bool timedOut)
{
    m_reply.clear();
    if (timedOut) {
        finish(Failure{QStringLiteral("Google sign-in failed: %1").arg(identityTimeoutText())});
        return;
    }
    // Parsed before the status check because an error answer carries its reason as JSON.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (reply->error() != QNetworkReply::NoError) {
        // Example: {"error":"invalid_grant"} with no error_description gives "Google sign-in
        // failed: invalid_grant"; with no JSON, Qt's error string is used.
        const QString reason = answer.value(u"error_description")
                                   .toString(answer.value(u"error").toString(reply->errorString()));
        finish(Failure{QStringLiteral("Google sign-in failed: %1").arg(reason)});
        return;
    }
    const QString idToken = answer.value(u"id_token").toString();
    if (idToken.isEmpty()) {
        finish(failure(AuthError::missingGoogleIDToken));
        return;
    }
    finish(GoogleTokens{idToken, answer.value(u"access_token").toString()});
}

void GoogleSignIn::finish(Result result)
{
    m_timeout.cancel();
    if (m_listener) {
        m_listener->close();
        m_listener.release()->deleteLater(); // it may be calling us
    }
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // Cleared before the abort so the reply's own completion fails the m_reply check in
        // exchange's callback.
        m_reply.clear();
        reply->abort();
    }
    m_page.clear();
    // Swapped out before the calls, so a callback that starts a new sign-in finds m_done empty and
    // begins afresh instead of joining this one.
    for (auto& done : std::exchange(m_done, {}))
        done(result);
}

} // namespace quillmark

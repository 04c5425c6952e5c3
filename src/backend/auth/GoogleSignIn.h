#pragma once

#include "core/Failure.h"
#include "core/Scheduler.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quillmark {

class LoopbackRedirect;

/// Opens a web page in the user's browser.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

/// What Google's token endpoint gives for a signed-in user.
struct GoogleTokens {
    QString idToken;
    QString accessToken;
};

/// Google sign-in for an installed application: the authorization page opens in the system
/// browser, a listener on 127.0.0.1 takes the redirect that carries this sign-in's `state`
/// (others get an error page and change nothing), the PKCE (S256) verifier goes along, and the
/// code is exchanged for Google's ID and access tokens. The listener closes on every outcome and
/// gives up after 5 minutes; the exchange gives up after `identityRequestTimeout`. Main thread.
class GoogleSignIn final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes timeout{5};

    struct Client {
        QString clientId;
        QString clientSecret; ///< issued to installed applications; not a secret
        QUrl authUri;
        QUrl tokenUri;
    };
    using Result = std::variant<GoogleTokens, Failure>;

    GoogleSignIn(Scheduler& scheduler, BrowserOpener& browser, QObject* parent = nullptr);
    ~GoogleSignIn() override;

    /// Runs one sign-in; `done` is called once, on the main thread. While a sign-in runs,
    /// another start joins it: its page comes up again and `done` hears the same outcome.
    void start(const Client& client, std::function<void(Result)> done);
    /// Brings the running sign-in's page up again while the browser step runs; false when
    /// there is none, also once the redirect has come (the code exchange runs).
    bool showPageAgain();
    /// Ends the running sign-in, if any, with a cancellation.
    void cancel();
    /// Takes a redirect handed to the program instead of to its listener (a URL opened with
    /// the program): used only while the browser step runs and only when it carries this
    /// sign-in's `state`; then it ends the browser step as the listener's redirect would.
    /// Returns whether it was used.
    bool handleRedirectUrl(const QUrl& url);

    static QString cancelledText();

private:
    void onRedirect(const QString& code, const QString& error);
    void exchange(const QString& code);
    void exchanged(QNetworkReply* reply, bool timedOut);
    void finish(Result result);

    Scheduler& m_scheduler;
    BrowserOpener& m_browser;
    QNetworkAccessManager m_network;
    std::unique_ptr<LoopbackRedirect> m_listener;
    Timer m_timeout;
    Client m_client;
    QByteArray m_verifier;
    QByteArray m_state;
    QUrl m_redirectUri;
    QUrl m_page;
    QPointer<QNetworkReply> m_reply;
    std::vector<std::function<void(Result)>> m_done;
};

} // namespace quillmark

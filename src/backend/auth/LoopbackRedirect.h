#pragma once

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace quillmark {

/// A one-shot HTTP listener on 127.0.0.1 and a free port that takes the browser's redirect at
/// the end of an authorization: the redirect that carries the expected `state` gets a short
/// page, its query is handed over, and the listener closes. A redirect with any other `state`
/// (a stale tab, another page) gets an error page and changes nothing.
class LoopbackRedirect final : public QObject {
    Q_OBJECT
public:
    explicit LoopbackRedirect(QObject* parent = nullptr);
    ~LoopbackRedirect() override;

    /// Starts listening; false when no port could be had.
    bool listen();
    /// The redirect address to give the authorization server.
    QUrl redirectUri() const;
    /// The `state` of the authorization request this listener answers.
    void setExpectedState(const QByteArray& state) { m_state = state; }
    /// Stops listening; nothing is reported after.
    void close();

    /// The redirect's query parameters, once.
    std::function<void(const QUrlQuery& query)> onRedirect;

    /// The page the browser shows afterwards.
    static QByteArray page();
    /// The page for a redirect that does not belong to the sign-in in progress.
    static QByteArray foreignPage();

private:
    void onConnection();
    void onRequest(QTcpSocket* socket);

    QTcpServer m_server;
    QByteArray m_state;
    bool m_done = false;
};

} // namespace quillmark

#pragma once

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace quillmark {

/// A one-shot HTTP listener on 127.0.0.1 and a free port that takes the browser's redirect at
/// the end of an authorization: it answers with a short page, hands over the query, and closes.
class LoopbackRedirect final : public QObject {
    Q_OBJECT
public:
    explicit LoopbackRedirect(QObject* parent = nullptr);
    ~LoopbackRedirect() override;

    /// Starts listening; false when no port could be had.
    bool listen();
    /// The redirect address to give the authorization server.
    QUrl redirectUri() const;
    /// Stops listening; nothing is reported after.
    void close();

    /// The redirect's query parameters, once.
    std::function<void(const QUrlQuery& query)> onRedirect;

    /// The page the browser shows afterwards.
    static QByteArray page();

private:
    void onConnection();

    QTcpServer m_server;
    bool m_done = false;
};

} // namespace quillmark

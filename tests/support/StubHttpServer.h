#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <optional>

namespace quillmark::testing {

/// An HTTP server on 127.0.0.1 that answers the way a test says: at once with a fixed answer
/// (a captive portal's page, a server error), or not until told (a service that hangs). Every
/// answer asks the client to close the connection.
class StubHttpServer final : public QObject {
    Q_OBJECT
public:
    StubHttpServer();

    /// The server's address with `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    /// From now on, requests are answered at once with this.
    void answerWith(int status, const QByteArray& contentType, const QByteArray& body);
    /// From now on, requests wait for `answerNext` (the default).
    void hold();
    /// Answers the oldest waiting request.
    void answerNext(int status, const QByteArray& contentType, const QByteArray& body);

    /// Requests received so far.
    int requests() const { return m_requests; }
    /// Connections the client has closed after their answer.
    int closedConnections() const { return m_closed; }

private:
    struct Answer {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
    };
    void onConnection();
    static void send(QTcpSocket* socket, const Answer& answer);

    QTcpServer m_server;
    std::optional<Answer> m_answer;
    QList<QPointer<QTcpSocket>> m_waiting;
    int m_requests = 0;
    int m_closed = 0;
};

} // namespace quillmark::testing

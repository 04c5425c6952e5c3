/*
 * A loopback HTTP server on a port the system picks. Each connection's bytes are gathered until
 * the headers and the Content-Length body are in, then answer() turns the request line and body
 * into one raw HTTP response and the socket is closed. GET /auth files the request's
 * code_challenge under a new numbered code and redirects with that code, or with an error, plus
 * the state. POST /token needs a filed code whose challenge matches the verifier, and consumes it.
 * m_challenges is the state linking the two endpoints, so an exchange succeeds only after an
 * authorization handed out its code.
 */
#include "support/FakeOAuthServer.h"

#include "backend/auth/Pkce.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace quillmark::testing {

FakeOAuthServer::FakeOAuthServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeOAuthServer::onConnection);
    // Port 0 lets the system choose a free port; authUri and tokenUri read it back through
    // serverPort().
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeOAuthServer::authUri() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/auth").arg(m_server.serverPort()));
}

QUrl FakeOAuthServer::tokenUri() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(m_server.serverPort()));
}

void FakeOAuthServer::onConnection()
{
    // One newConnection signal can stand for several queued connections, so all are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared so every readyRead call for this socket appends to the same buffer.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket = QPointer<QTcpSocket>(socket), buffer] {
                    if (!socket)
                        return;
                    *buffer += socket->readAll();
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    const QByteArray header = buffer->left(headerEnd);
                    qsizetype length = 0;
                    // Header lines still end in '\r', which trimmed() drops; mid(15) skips
                    // "content-length:", so "Content-Length: 42\r" gives 42.
                    for (const QByteArray& line : header.split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    // The 4 skips the blank line: with headerEnd 100 and length 42, 146 bytes must
                    // have arrived.
                    if (buffer->size() < headerEnd + 4 + length)
                        return;
                    // "POST /token HTTP/1.1" splits into method, target and version; value()
                    // yields empty bytes for a missing part.
                    const QList<QByteArray> request = header.left(header.indexOf('\r')).split(' ');
                    const QByteArray body = buffer->mid(headerEnd + 4, length);
                    socket->write(answer(request.value(0),
                                         QUrl(QString::fromLatin1(request.value(1))), body));
                    socket->disconnectFromHost();
                });
    }
}

QByteArray FakeOAuthServer::answer(const QByteArray& method, const QUrl& target,
                                   const QByteArray& body)
{
    if (method == "GET" && target.path() == u"/auth") {
        const QUrlQuery query(target);
        QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery answerQuery;
        if (authorizationError.isEmpty()) {
            // Codes run code-1, code-2, …, and the counter moves only when a code is handed out.
            const QString code = QStringLiteral("code-%1").arg(m_nextCode++);
            m_challenges.insert(code,
                                query.queryItemValue(QStringLiteral("code_challenge")).toLatin1());
            answerQuery.addQueryItem(QStringLiteral("code"), code);
        } else {
            answerQuery.addQueryItem(QStringLiteral("error"), authorizationError);
        }
        // The state is echoed with an error as well as with a code.
        answerQuery.addQueryItem(QStringLiteral("state"),
                                 query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        back.setQuery(answerQuery);
        return "HTTP/1.1 302 Found\r\nLocation: " + back.toEncoded() +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    if (method == "POST" && target.path() == u"/token") {
        ++tokenRequests;
        lastTokenForm = body;
        const QUrlQuery form(QString::fromUtf8(body));
        const QString code = form.queryItemValue(QStringLiteral("code"));
        const QByteArray verifier = form.queryItemValue(QStringLiteral("code_verifier")).toLatin1();
        const bool valid =
            m_challenges.contains(code) && pkce::challengeFor(verifier) == m_challenges.value(code);
        QJsonObject reply;
        if (valid) {
            // Removing the code makes it single-use: a second exchange with it answers
            // invalid_grant.
            m_challenges.remove(code);
            if (!idToken.isEmpty())
                reply.insert(QStringLiteral("id_token"), idToken);
            reply.insert(QStringLiteral("access_token"), QStringLiteral("access-1"));
        } else {
            reply.insert(QStringLiteral("error"), QStringLiteral("invalid_grant"));
        }
        const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        // Content-Length counts the bytes of the compact JSON.
        return (valid ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n") +
               QByteArray("Content-Type: application/json\r\nContent-Length: ") +
               QByteArray::number(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
    }
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace quillmark::testing

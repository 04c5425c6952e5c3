#include "backend/auth/LoopbackRedirect.h"

#include <QPointer>
#include <QTcpSocket>

namespace quillmark {

LoopbackRedirect::LoopbackRedirect(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackRedirect::onConnection);
}

LoopbackRedirect::~LoopbackRedirect()
{
    close();
}

bool LoopbackRedirect::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackRedirect::redirectUri() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void LoopbackRedirect::close()
{
    m_done = true;
    m_server.close();
}

QByteArray LoopbackRedirect::page()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillmark</title></head>"
           "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\">"
           "<h1>You can return to Quillmark.</h1><p>This tab can be closed.</p></body></html>";
}

void LoopbackRedirect::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket = QPointer<QTcpSocket>(socket)] {
                    if (!socket || !socket->canReadLine())
                        return;
                    // "GET /?code=...&state=... HTTP/1.1": only the request line matters.
                    const QList<QByteArray> request = socket->readLine().trimmed().split(' ');
                    const bool isGet = request.size() >= 2 && request[0] == "GET";
                    const QUrl target(QString::fromLatin1(isGet ? request[1] : QByteArray("/")));
                    const QUrlQuery query(target);
                    const bool isRedirect = isGet && target.path() == u"/" &&
                                            (query.hasQueryItem(QStringLiteral("code")) ||
                                             query.hasQueryItem(QStringLiteral("error")));
                    const QByteArray body = isRedirect ? page() : QByteArray("Not found");
                    socket->write(
                        (isRedirect ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                        QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Length: ") +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                    if (isRedirect && !m_done) {
                        close();
                        if (onRedirect)
                            onRedirect(query);
                    }
                });
    }
}

} // namespace quillmark

/*
 * Runs a one-shot loopback HTTP listener for the browser's authorization redirect: each connection
 * gets a small hand-built HTTP response, and the first redirect whose state matches is passed to
 * onRedirect. listen() has to succeed before redirectUri() is handed out, because the system
 * chooses the port. setExpectedState() has to be called before any redirect can be accepted, since
 * an empty m_state matches nothing. close() sets m_done, so every later request is treated as
 * foreign; it runs after the accepted redirect and in the destructor.
 */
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
    // Port 0 lets the system pick any free port, and binding to LocalHost accepts only connections
    // from this machine.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackRedirect::redirectUri() const
{
    // serverPort() is 0 until listen() has succeeded, so the address is only meaningful after
    // that.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void LoopbackRedirect::close()
{
    // m_done is set before the server closes, so a socket that is already open and sends its
    // request later is answered as foreign and is never reported.
    m_done = true;
    m_server.close();
}

QByteArray LoopbackRedirect::page()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillmark</title></head>"
           "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\">"
           "<h1>You can return to Quillmark.</h1><p>This tab can be closed.</p></body></html>";
}

QByteArray LoopbackRedirect::foreignPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillmark</title></head>"
           "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\">"
           "<h1>This page does not belong to the sign-in in progress.</h1>"
           "<p>Finish the sign-in in its own tab, or start it again from Quillmark.</p>"
           "</body></html>";
}

void LoopbackRedirect::onConnection()
{
    // Takes every queued connection, because one newConnection signal can stand for several
    // pending sockets.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket = QPointer<QTcpSocket>(socket)] {
                    // A request is handled only once a whole line has arrived; partial data waits
                    // for the next readyRead.
                    if (socket && socket->canReadLine())
                        onRequest(socket);
                });
    }
}

void LoopbackRedirect::onRequest(QTcpSocket* socket)
{
    // "GET /?code=...&state=... HTTP/1.1": only the request line matters.
    const QList<QByteArray> request = socket->readLine().trimmed().split(' ');
    // A request line with fewer than two words, or a method other than GET, falls back to the path
    // "/" with no query, so it can never count as a redirect and gets a 404.
    const bool isGet = request.size() >= 2 && request[0] == "GET";
    const QUrl target(QString::fromLatin1(isGet ? request[1] : QByteArray("/")));
    const QUrlQuery query(target);
    // The authorization server sends either code or error back to the redirect address, so either
    // one marks the request as a redirect.
    const bool isRedirect =
        isGet && target.path() == u"/" &&
        (query.hasQueryItem(QStringLiteral("code")) || query.hasQueryItem(QStringLiteral("error")));
    // Example: with expected state "abc", "GET /?code=x&state=abc" is ours and gets 200;
    // "state=zzz" gets 400 and the foreign page; "GET /favicon.ico" gets 404. Once m_done is set,
    // even the right state gets 400.
    const bool ours =
        isRedirect && !m_done && !m_state.isEmpty() &&
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1() == m_state;
    QByteArray status = "404 Not Found";
    QByteArray body = "Not found";
    if (ours) {
        status = "200 OK";
        body = page();
    } else if (isRedirect) {
        status = "400 Bad Request";
        body = foreignPage();
    }
    // Content-Length is taken from the body, and Connection: close tells the browser not to reuse
    // the socket.
    socket->write("HTTP/1.1 " + status +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // The listener may go before the answer is out (a sign-in the answer ends at once): the
    // socket no longer belongs to it, and goes itself once it has been written and closed.
    socket->setParent(nullptr);
    // Pending output is written before the socket closes; its disconnected signal then schedules
    // the deletion set up in onConnection.
    socket->disconnectFromHost();
    if (ours) {
        // The listener closes before onRedirect runs, so a request that arrives during or after
        // the callback is already refused.
        close();
        if (onRedirect)
            onRedirect(query);
    }
}

} // namespace quillmark

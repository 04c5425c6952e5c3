/*
 * An HTTP server on a free loopback port that reads each request until its headers and
 * Content-Length body are complete, counts it, and then either answers at once with the stored
 * `m_answer` or queues the socket in `m_waiting` for `answerNext`. With no answer stored, the
 * starting state, every request waits. Disconnects are counted per socket.
 */
#include "support/StubHttpServer.h"

#include <memory>

namespace quillmark::testing {

StubHttpServer::StubHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &StubHttpServer::onConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl StubHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void StubHttpServer::answerWith(int status, const QByteArray& contentType, const QByteArray& body)
{
    // The new answer applies only to requests completed from now on; requests already waiting stay
    // queued.
    m_answer = Answer{status, contentType, body};
}

void StubHttpServer::hold()
{
    m_answer.reset();
}

void StubHttpServer::answerNext(int status, const QByteArray& contentType, const QByteArray& body)
{
    // Sockets already deleted, their QPointer null, are skipped; at most one request is answered,
    // and none if none is waiting.
    while (!m_waiting.isEmpty()) {
        QPointer<QTcpSocket> socket = m_waiting.takeFirst();
        if (socket) {
            send(socket, {status, contentType, body});
            return;
        }
    }
}

void StubHttpServer::send(QTcpSocket* socket, const Answer& answer)
{
    // The reason phrase is always "Stub", whatever the status, and Content-Length follows the
    // body's size.
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                  " Stub\r\nContent-Type: " + answer.contentType +
                  "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                  "\r\nConnection: close\r\n\r\n" + answer.body);
    socket->flush();
}

void StubHttpServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Every disconnect is counted, answered or not.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closed;
            socket->deleteLater();
        });
        // One buffer per connection, kept alive by the lambda that holds it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray& line : buffer->left(headerEnd).split('\n')) {
                // Matched without regard to case; `mid(15)` skips the 15 characters of
                // "content-length:", so "Content-Length: 42\r" gives 42.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // An incomplete body waits for more data.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            // Any bytes past this request are discarded with the rest of the buffer.
            buffer->clear();
            ++m_requests;
            if (m_answer)
                send(socket, *m_answer);
            else
                m_waiting.append(socket);
        });
    }
}

} // namespace quillmark::testing

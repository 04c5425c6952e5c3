#pragma once

#include "backend/WebSocketPort.h"

#include <vector>

namespace quillmark::testing {

/// A socket whose peer is the test: it sees what was opened and sent, completes sends when told,
/// and delivers messages, closes and failures on request.
class FakeWebSocket final : public WebSocketConnection {
public:
    struct Sent {
        bool binary = false;
        QByteArray data;
        SendDone done;
    };

    void open(const QUrl& openedUrl, const QByteArray& header) override
    {
        url = openedUrl;
        authorization = header;
    }
    void sendText(const QString& text, SendDone done) override
    {
        sent.push_back({false, text.toUtf8(), std::move(done)});
    }
    void sendBinary(const QByteArray& bytes, SendDone done) override
    {
        sent.push_back({true, bytes, std::move(done)});
    }
    void close(int code) override { closedWith = code; }
    int peerCloseCode() const override { return peerCode; }

    /// Completes the oldest send that is not complete yet.
    void completeSend(std::optional<QString> error = std::nullopt)
    {
        SendDone done = std::move(sent.at(completed++).done);
        done(std::move(error));
    }
    /// The peer closes with `code` and `reason`; the close notification reports it.
    void peerCloses(int code, const QByteArray& reason = {})
    {
        peerCode = code;
        onPeerClose(code, reason);
    }
    /// The peer's close with `code` is followed by a reset that is noticed first: the end is a
    /// failure, and the code is kept, as a real socket keeps it.
    void peerClosesThenResets(int code, const QString& error)
    {
        peerCode = code;
        onFailure(error);
    }
    /// The connection breaks without a close.
    void peerResets(const QString& error) { onFailure(error); }

    QStringList sentTexts() const
    {
        QStringList texts;
        for (const Sent& message : sent)
            texts.append(message.binary ? QStringLiteral("<%1 bytes>").arg(message.data.size())
                                        : QString::fromUtf8(message.data));
        return texts;
    }

    QUrl url;
    QByteArray authorization;
    std::vector<Sent> sent;
    std::size_t completed = 0;
    int closedWith = 0; ///< the code the client closed it with; 0 while open
    int peerCode = 0;
};

class FakeWebSocketConnector final : public WebSocketConnector {
public:
    std::shared_ptr<WebSocketConnection> create() override
    {
        sockets.push_back(std::make_shared<FakeWebSocket>());
        return sockets.back();
    }
    FakeWebSocket& last() { return *sockets.back(); }

    std::vector<std::shared_ptr<FakeWebSocket>> sockets;
};

} // namespace quillmark::testing

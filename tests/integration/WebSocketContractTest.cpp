// What every gateway socket promises about the end of a connection, checked against the fake
// socket of the unit tests and against the Qt adapter with a server on 127.0.0.1 that ends the
// connection in each way a gateway or the network can.
#include "backend/QtWebSocketConnection.h"
#include "support/FakeWebSocket.h"
#include "support/RawWebSocketPeer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

/// The fake socket, with the test playing its peer.
class FakePeer {
public:
    WebSocketConnection& socket() { return m_socket; }
    bool open()
    {
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:1/v1/stream")), "Bearer t");
        return true;
    }
    void close(int code, const QByteArray& reason) { m_socket.peerCloses(code, reason); }
    void closeThenReset(int code, const QByteArray&)
    {
        m_socket.peerClosesThenResets(code,
                                      QStringLiteral("The remote host closed the connection"));
    }
    void reset() { m_socket.peerResets(QStringLiteral("Connection reset by peer")); }

private:
    FakeWebSocket m_socket;
};

/// The Qt adapter against a real server socket.
class QtPeer {
public:
    WebSocketConnection& socket() { return *m_socket; }
    bool open()
    {
        m_socket->open(m_server.url(), "Bearer t");
        return waitFor([this] { return m_server.isOpen(); });
    }
    void close(int code, const QByteArray& reason) { m_server.sendClose(code, reason, false); }
    void closeThenReset(int code, const QByteArray& reason)
    {
        m_server.sendClose(code, reason, true);
    }
    void reset() { m_server.reset(); }

private:
    RawWebSocketPeer m_server;
    std::shared_ptr<WebSocketConnection> m_socket = QtWebSocketConnector().create();
};

template <typename Peer> class WebSocketContract : public ::testing::Test {
public:
    /// Opens a socket to a fresh peer and records how it ends.
    Peer& openPeer()
    {
        ends.clear();
        m_peer = std::make_unique<Peer>();
        WebSocketConnection& socket = m_peer->socket();
        socket.onPeerClose = [this](int code, const QByteArray& reason) {
            ends.append(QStringLiteral("close %1 %2").arg(code).arg(QString::fromUtf8(reason)));
        };
        socket.onFailure = [this](const QString&) { ends.append(QStringLiteral("failure")); };
        EXPECT_TRUE(m_peer->open());
        return *m_peer;
    }
    /// Waits for the end, then lets anything queued behind it run.
    bool waitForEnd()
    {
        const bool ended = waitFor([this] { return !ends.isEmpty(); });
        QCoreApplication::processEvents();
        return ended;
    }

    std::unique_ptr<Peer> m_peer;
    QStringList ends;
};

using Sockets = ::testing::Types<FakePeer, QtPeer>;
TYPED_TEST_SUITE(WebSocketContract, Sockets);

TYPED_TEST(WebSocketContract, APeerCloseReportsItsCodeAndReason)
{
    TypeParam& peer = this->openPeer();
    peer.close(4001, "unauthorized");
    ASSERT_TRUE(this->waitForEnd());
    EXPECT_EQ(this->ends, QStringList{QStringLiteral("close 4001 unauthorized")});
    EXPECT_EQ(peer.socket().peerCloseCode(), 4001);
}

TYPED_TEST(WebSocketContract, TheCloseCodeIsKeptWhenAResetFollowsTheClose)
{
    for (const int code : {4001, 1011}) {
        SCOPED_TRACE(code);
        TypeParam& peer = this->openPeer();
        peer.closeThenReset(code, "bye");
        ASSERT_TRUE(this->waitForEnd());
        // The end may come as the close or as the reset's failure; either way it comes once
        // and the code is there to read.
        EXPECT_EQ(this->ends.size(), 1) << this->ends.join(u';').toStdString();
        EXPECT_EQ(peer.socket().peerCloseCode(), code);
    }
}

TYPED_TEST(WebSocketContract, AResetWithoutACloseIsAFailureWithoutACode)
{
    TypeParam& peer = this->openPeer();
    peer.reset();
    ASSERT_TRUE(this->waitForEnd());
    EXPECT_EQ(this->ends, QStringList{QStringLiteral("failure")});
    EXPECT_EQ(peer.socket().peerCloseCode(), 0);
}

} // namespace
} // namespace quillmark::testing

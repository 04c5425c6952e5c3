// How fast and how soon audio frames reach the gateway: 3200-byte frames through
// BackendClient::sendAudio to the reference gateway on loopback, beside a bare QWebSocket that
// sends the same frames to the same kind of gateway in the same run.
//
//   link_bench [--frames N]    (default 1000)
//
// Latency: from the send call to the gateway reading the frame (both on the monotonic clock),
// with frames paced every 5 ms. Throughput: N frames handed over back to back, until the last
// one is read.
#include "../gateway/Checksum.h"
#include "backend/BackendClient.h"
#include "backend/QtWebSocketConnection.h"
#include "core/QtScheduler.h"
#include "support/GatewayProcess.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QHash>
#include <QWebSocket>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

namespace {

using namespace quillmark;
using namespace quillmark::testing;
using namespace std::chrono_literals;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Something that sends binary frames to a gateway.
struct Sender {
    virtual ~Sender() = default;
    virtual bool open(const QUrl& url) = 0;
    virtual void send(const QByteArray& frame) = 0;
};

class ClientSender final : public Sender {
public:
    bool open(const QUrl& url) override
    {
        m_client.onConnectionChange = [this](const BackendConnectionState& state) {
            m_connected = m_connected || state.kind == BackendConnectionState::Kind::connected;
        };
        m_client.setEndpoint(url);
        m_client.connect([](std::function<void(TokenResult)> done) { done(QStringLiteral("b")); });
        return waitFor([this] { return m_connected; });
    }
    void send(const QByteArray& frame) override { m_client.sendAudio(frame); }

private:
    QtScheduler m_scheduler;
    BackendClient m_client{m_scheduler, std::make_shared<QtWebSocketConnector>()};
    bool m_connected = false;
};

class BareSender final : public Sender {
public:
    bool open(const QUrl& url) override
    {
        bool greeted = false;
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [&greeted](const QString&) { greeted = true; });
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer b");
        m_socket.open(request);
        const bool ok = waitFor([&] { return greeted; });
        m_socket.disconnect();
        return ok;
    }
    void send(const QByteArray& frame) override { m_socket.sendBinaryMessage(frame); }

private:
    QWebSocket m_socket;
};

struct Result {
    double fps = 0;
    double p50 = 0;
    double p99 = 0;
    bool ok = false;
};

QByteArray frame(qint64 sequence)
{
    QByteArray bytes(3200, '\0');
    qToLittleEndian<qint64>(sequence, bytes.data());
    qToLittleEndian<qint64>(nowNs(), bytes.data() + 8);
    return bytes;
}

// Sends `count` frames (paced, or back to back) and reads the gateway's recording: the read
// time of each frame against its send time.
bool sendAndMeasure(Sender& sender, GatewayProcess& gateway, int count,
                    std::chrono::milliseconds pace, std::vector<double>& latenciesMs,
                    double& seconds)
{
    QHash<QString, qint64> sentAt;
    const qint64 start = nowNs();
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = frame(i);
        sentAt.insert(gateway::checksum(bytes), qFromLittleEndian<qint64>(bytes.data() + 8));
        sender.send(bytes);
        if (pace > 0ms)
            waitFor([] { return false; }, pace);
    }
    // The recording is read at most every 100 ms: reading it after every event would take the
    // main thread away from the sender being measured.
    QList<QJsonObject> record;
    QDeadlineTimer nextRead(0);
    bool all = false;
    const bool complete = waitFor(
        [&] {
            if (all || !nextRead.hasExpired())
                return all;
            nextRead.setRemainingTime(100);
            record = gateway.record();
            all = std::count_if(record.begin(), record.end(), [](const QJsonObject& line) {
                      return line.value(u"kind").toString() == u"binary";
                  }) >= count;
            return all;
        },
        120s);
    qint64 last = start;
    for (const QJsonObject& line : record) {
        const auto sent = sentAt.constFind(line.value(u"checksum").toString());
        if (sent == sentAt.cend())
            continue;
        const qint64 received = line.value(u"receivedNs").toInteger();
        latenciesMs.push_back(double(received - *sent) / 1e6);
        last = std::max(last, received);
    }
    seconds = double(last - start) / 1e9;
    return complete;
}

Result measure(bool throughClient, int frames)
{
    Result result;
    std::vector<double> latencies;
    double seconds = 0;
    {
        GatewayProcess gateway(QStringLiteral(QUILLMARK_GATEWAY_PATH), {QStringLiteral("--dev")});
        std::unique_ptr<Sender> sender = throughClient ? std::unique_ptr<Sender>(new ClientSender)
                                                       : std::unique_ptr<Sender>(new BareSender);
        if (!gateway.start() || !sender->open(gateway.url()))
            return result;
        result.ok = sendAndMeasure(*sender, gateway, frames, 5ms, latencies, seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        result.p50 = latencies[latencies.size() / 2];
        result.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    {
        GatewayProcess gateway(QStringLiteral(QUILLMARK_GATEWAY_PATH), {QStringLiteral("--dev")});
        std::unique_ptr<Sender> sender = throughClient ? std::unique_ptr<Sender>(new ClientSender)
                                                       : std::unique_ptr<Sender>(new BareSender);
        std::vector<double> unused;
        if (!gateway.start() || !sender->open(gateway.url()))
            return result;
        result.ok = sendAndMeasure(*sender, gateway, frames, 0ms, unused, seconds) && result.ok;
        result.fps = seconds > 0 ? frames / seconds : 0;
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--frames"));
    const int frames = at > 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : 1000;

    const Result client = measure(true, frames);
    const Result bare = measure(false, frames);
    std::printf("%-16s %8s %10s %10s %10s\n", "sender", "frames", "frames/s", "p50 ms", "p99 ms");
    std::printf("%-16s %8d %10.0f %10.3f %10.3f\n", "BackendClient", frames, client.fps, client.p50,
                client.p99);
    std::printf("%-16s %8d %10.0f %10.3f %10.3f\n", "bare QWebSocket", frames, bare.fps, bare.p50,
                bare.p99);
    std::printf("ratio client/bare: p99 latency %.2f, p50 latency %.2f, throughput %.2f\n",
                bare.p99 > 0 ? client.p99 / bare.p99 : 0, bare.p50 > 0 ? client.p50 / bare.p50 : 0,
                bare.fps > 0 ? client.fps / bare.fps : 0);
    if (!client.ok || !bare.ok) {
        std::printf("result: some frames never arrived (%s)\n",
                    client.ok ? "bare QWebSocket" : "BackendClient");
        return 1;
    }
    return 0;
}

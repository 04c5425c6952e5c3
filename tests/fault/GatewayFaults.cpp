// Streams audio frames to the reference gateway while breaking the link over and over: the
// gateway is killed and restarted, drops the TCP connection, or refuses the token with 4001.
// Checks that the client comes back every time on its back-off schedule, never runs two
// reconnect timers, never crashes, and that every frame the gateway recorded is in sending
// order. Prints its figures; exits 1 if a check failed.
//
//   gateway_faults [--cycles N]      (N cycles in all, shared by the three faults; default 20)
#include "../../gateway/Checksum.h"
#include "backend/BackendClient.h"
#include "backend/QtWebSocketConnection.h"
#include "core/QtScheduler.h"
#include "support/GatewayProcess.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cstdio>

namespace {

using namespace quillmark;
using namespace quillmark::testing;
using namespace std::chrono_literals;
using Kind = BackendConnectionState::Kind;
using Clock = std::chrono::steady_clock;

// Ten frames at the 20 ms period make 200 ms of streaming before each fault in the restart phase,
// and the same number is written into the scripted gateway's scenario as the count for its
// repeated action.
constexpr int framesBeforeFault = 10;
constexpr auto framePeriod = 20ms; // five times real time, to keep the run short

// One connection state change as the client reported it, stamped with the steady clock so that
// checkReports can measure the time between a failure and the attempts after it.
struct Report {
    Kind kind;
    Clock::time_point at;
};

class FaultRun {
public:
    // The hook is installed before any connect, so the very first state change is recorded too;
    // the frame timer is only configured here and starts in run.
    explicit FaultRun(int cycles) : m_cycles(cycles)
    {
        m_client.onConnectionChange = [this](const BackendConnectionState& state) {
            m_reports.push_back({state.kind, Clock::now()});
        };
        m_frameTimer.setInterval(framePeriod);
        QObject::connect(&m_frameTimer, &QTimer::timeout, [this] { sendFrame(); });
    }

    int run()
    {
        // The cycles are split so that restarts take any remainder first and drops the next: 20
        // gives 22/3 = 7 restarts, 21/3 = 7 drops and 20/3 = 6 refusals, 20 in all.
        const int restarts = (m_cycles + 2) / 3;
        const int drops = (m_cycles + 1) / 3;
        const int refusals = m_cycles / 3;
        m_frameTimer.start();
        // The phases run in this order, and && skips the later phases once one returns false.
        bool ok = restartPhase(restarts) && faultPhase(drops, QStringLiteral("drop"), {}) &&
                  faultPhase(refusals, QStringLiteral("close"), 4001);
        m_frameTimer.stop();
        m_client.disconnect();
        // checkReports sits on the left so that it runs even after a failed phase; it always
        // returns true and leaves its findings in m_problems, which the result also checks.
        ok = checkReports() && ok;

        std::printf("cycles %d (restart %d, drop %d, unauthorized %d)\n", m_cycles, restarts, drops,
                    refusals);
        std::printf("reconnects %d\n", m_reconnects);
        std::printf("frames sent %lld\n", m_framesSent);
        std::printf("frames received %lld, in order %lld, out of order %lld, duplicates %lld\n",
                    m_framesReceived, m_framesInOrder, m_framesOutOfOrder, m_duplicates);
        std::printf("longest reconnect delay %.3f s\n",
                    std::chrono::duration<double>(m_longestReconnect).count());
        std::printf("failure reports %d, reconnect attempts after them %d, extra attempts %d, "
                    "early attempts %d\n",
                    m_failureReports, m_attemptsAfterFailure, m_extraAttempts, m_earlyAttempts);
        for (const QString& problem : std::as_const(m_problems))
            std::printf("problem: %s\n", qPrintable(problem));
        std::printf("result: %s\n", ok && m_problems.isEmpty() ? "ok" : "FAILED");
        return ok && m_problems.isEmpty() ? 0 : 1;
    }

private:
    // An empty scenario starts the gateway with --dev alone; any other scenario is written to the
    // one scenario.json in the temporary folder, replacing the file an earlier phase wrote.
    GatewayProcess makeGateway(const QJsonObject& scenario)
    {
        QStringList arguments{QStringLiteral("--dev")};
        if (!scenario.isEmpty()) {
            const QString path = m_folder.filePath(QStringLiteral("scenario.json"));
            GatewayProcess::writeScenario(path, scenario);
            arguments << QStringLiteral("--scenario") << path;
        }
        return GatewayProcess(QStringLiteral(QUILLMARK_GATEWAY_PATH), arguments);
    }

    // The token callback answers at once with a fixed token; the manual reconnect after an
    // unauthorized report also goes through here.
    void connectTo(const GatewayProcess& gateway)
    {
        m_client.setEndpoint(gateway.url());
        m_client.connect(
            [](std::function<void(TokenResult)> done) { done(QStringLiteral("fault-run")); });
    }

    // Only reports at index after or later count, so a report that came before the fault can't end
    // the wait; on timeout a problem is recorded that names the kind by its integer value.
    bool waitForReport(Kind kind, std::size_t after)
    {
        const bool seen = waitFor(
            [&] {
                for (std::size_t i = after; i < m_reports.size(); ++i) {
                    if (m_reports[i].kind == kind)
                        return true;
                }
                return false;
            },
            60s);
        if (!seen)
            m_problems.append(QStringLiteral("no %1 report within 60 s").arg(int(kind)));
        return seen;
    }

    // One gateway process is killed and started again on the port it first had, so the client's
    // endpoint stays valid and only its own back-off can bring it back.
    bool restartPhase(int cycles)
    {
        GatewayProcess gateway = makeGateway({});
        if (!gateway.start())
            return problem(QStringLiteral("the gateway did not start"));
        connectTo(gateway);
        if (!waitForReport(Kind::connected, 0))
            return false;
        const quint16 port = gateway.port();
        for (int cycle = 0; cycle < cycles; ++cycle) {
            // A predicate that never holds turns waitFor into a fixed pause of framesBeforeFault
            // periods while the frame timer keeps sending.
            waitFor([] { return false; }, framesBeforeFault * framePeriod);
            // The record is read before the kill, since collect reads what the gateway recorded
            // since it started.
            collect(gateway);
            // The index is taken before the kill, so both the failed report and the later
            // connected report must belong to this fault.
            const std::size_t before = m_reports.size();
            gateway.kill();
            if (!waitForReport(Kind::failed, before))
                return false;
            if (!gateway.start(port))
                return problem(QStringLiteral("the gateway did not restart"));
            if (!waitForReport(Kind::connected, before))
                return false;
            ++m_reconnects;
        }
        waitFor([] { return false; }, framesBeforeFault * framePeriod);
        collect(gateway);
        return true;
    }

    // Scripts the gateway to apply one action repeatedly: with no code the action is the flag set
    // to true, with a code it carries that code and the reason refused. A drop must give a failed
    // report and then connected through back-off; a refusal must give unauthorized, then nothing
    // for 1.5 s, and the test reconnects by hand.
    bool faultPhase(int cycles, const QString& fault, std::optional<int> code)
    {
        QJsonObject action;
        if (code)
            action.insert(fault,
                          QJsonObject{{QStringLiteral("code"), *code},
                                      {QStringLiteral("reason"), QStringLiteral("refused")}});
        else
            action.insert(fault, true);
        GatewayProcess gateway =
            makeGateway({{QStringLiteral("everyAudioFrames"),
                          QJsonObject{{QStringLiteral("count"), framesBeforeFault},
                                      {QStringLiteral("actions"), QJsonArray{action}}}}});
        if (!gateway.start())
            return problem(QStringLiteral("the gateway did not start"));
        std::size_t before = m_reports.size();
        connectTo(gateway);
        if (!waitForReport(Kind::connected, before))
            return false;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            before = m_reports.size();
            if (code) {
                if (!waitForReport(Kind::unauthorized, before))
                    return false;
                // A refused token is final: nothing happens until the next connect.
                waitFor([] { return false; }, 1500ms);
                // The unauthorized report must be the only one added since before; a connecting or
                // any other report means the client acted on its own.
                if (m_reports.size() != before + 1)
                    problem(QStringLiteral("the client did something after unauthorized"));
                connectTo(gateway);
            } else if (!waitForReport(Kind::failed, before)) {
                return false;
            }
            if (!waitForReport(Kind::connected, before))
                return false;
            ++m_reconnects;
        }
        m_client.disconnect();
        collect(gateway);
        return true;
    }

    // Frames are zero except their first 8 bytes, which hold the sequence little-endian, so frame
    // 5 starts 05 00 00 00 00 00 00 00 and each sequence gives a distinct checksum that collect
    // maps back to it.
    void sendFrame()
    {
        // Each frame carries its sequence number, so the recording shows the order.
        QByteArray frame(3200, '\0');
        qToLittleEndian<qint64>(m_framesSent, frame.data());
        m_sentChecksums.insert(gateway::checksum(frame), m_framesSent);
        ++m_framesSent;
        m_client.sendAudio(frame);
    }

    // Reads what the gateway recorded since it started.
    void collect(const GatewayProcess& gateway)
    {
        // Only binary lines are frames; a checksum that isn't in the map is still counted as
        // received, but it is flagged and skipped.
        for (const QJsonObject& line : gateway.record()) {
            if (line.value(u"kind").toString() != u"binary")
                continue;
            ++m_framesReceived;
            const auto sequence = m_sentChecksums.constFind(line.value(u"checksum").toString());
            if (sequence == m_sentChecksums.cend()) {
                problem(QStringLiteral("the gateway recorded a frame that was never sent"));
                continue;
            }
            // Sequences are compared with the highest one seen so far, across every gateway run:
            // for a recording of 3, 4, 6, 5, the 5 counts as out of order; a gap, such as frames
            // lost while disconnected, still counts as in order.
            if (*sequence == m_lastSequence)
                ++m_duplicates;
            else if (*sequence < m_lastSequence)
                ++m_framesOutOfOrder;
            else
                ++m_framesInOrder;
            // Keeping the high-water mark means that one late frame does not make the in-order
            // frames after it look out of order.
            m_lastSequence = std::max(m_lastSequence, *sequence);
        }
    }

    // After each failure exactly one new attempt, not before its back-off delay.
    bool checkReports()
    {
        // Only a connected report resets the count of failures in a row; it picks the back-off
        // entry and is clamped to the last one, so the third failure in a row uses index 2, and a
        // longer run keeps using the last entry.
        int consecutiveFailures = 0;
        for (std::size_t i = 0; i < m_reports.size(); ++i) {
            const Report& report = m_reports[i];
            if (report.kind == Kind::connected)
                consecutiveFailures = 0;
            if (report.kind != Kind::failed)
                continue;
            ++m_failureReports;
            const int delay = BackendClient::backoffDelays[std::min<std::size_t>(
                std::size_t(consecutiveFailures), BackendClient::backoffDelays.size() - 1)];
            ++consecutiveFailures;
            int attempts = 0;
            std::size_t j = i + 1;
            // The scan ends at the next failed, unauthorized, disconnected or connected report, so
            // it counts only the connecting reports that follow this one failure.
            for (; j < m_reports.size() && m_reports[j].kind != Kind::failed &&
                   m_reports[j].kind != Kind::unauthorized &&
                   m_reports[j].kind != Kind::disconnected && m_reports[j].kind != Kind::connected;
                 ++j) {
                if (m_reports[j].kind != Kind::connecting)
                    continue;
                ++attempts;
                if (attempts == 1) {
                    ++m_attemptsAfterFailure;
                    // The entry is taken as seconds, with up to 5 ms of earliness allowed: with a
                    // 1 s delay, an attempt 0.997 s after the failure passes and one 0.99 s after
                    // it is early.
                    if (m_reports[j].at - report.at < std::chrono::seconds(delay) - 5ms)
                        ++m_earlyAttempts;
                }
            }
            m_extraAttempts += std::max(0, attempts - 1);
            // Time from the failure to the next connected report.
            for (std::size_t k = i + 1; k < m_reports.size(); ++k) {
                if (m_reports[k].kind == Kind::connected) {
                    m_longestReconnect = std::max(m_longestReconnect, m_reports[k].at - report.at);
                    break;
                }
            }
        }
        if (m_extraAttempts > 0)
            problem(QStringLiteral("a failure was followed by more than one attempt"));
        if (m_earlyAttempts > 0)
            problem(QStringLiteral("an attempt came before its back-off delay"));
        if (m_framesOutOfOrder > 0 || m_duplicates > 0)
            problem(QStringLiteral("frames were recorded out of order or twice"));
        return true;
    }

    // Returning false lets a phase end with return problem(...).
    bool problem(const QString& text)
    {
        m_problems.append(text);
        return false;
    }

    int m_cycles;
    QTemporaryDir m_folder;
    QtScheduler m_scheduler;
    // m_scheduler is declared above, so it is constructed before the client that takes it.
    BackendClient m_client{m_scheduler, std::make_shared<QtWebSocketConnector>()};
    std::vector<Report> m_reports;
    QTimer m_frameTimer;
    QHash<QString, qint64> m_sentChecksums;
    qint64 m_framesSent = 0;
    qint64 m_framesReceived = 0;
    qint64 m_framesInOrder = 0;
    qint64 m_framesOutOfOrder = 0;
    qint64 m_duplicates = 0;
    // Starting at -1 lets frame 0 count as in order.
    qint64 m_lastSequence = -1;
    int m_reconnects = 0;
    int m_failureReports = 0;
    int m_attemptsAfterFailure = 0;
    int m_extraAttempts = 0;
    int m_earlyAttempts = 0;
    Clock::duration m_longestReconnect{};
    QStringList m_problems;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int cycles = 20;
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--cycles"));
    // The value after --cycles is raised to at least 3, so that each fault runs at least once: 1
    // gives 1 + 1 + 1, and a value that isn't a number reads as 0 and also gives 3; index 0 is the
    // program name, so at > 0 excludes it.
    if (at > 0 && at + 1 < arguments.size())
        cycles = std::max(3, arguments[at + 1].toInt());
    return FaultRun(cycles).run();
}

// voice_loop_soak: the hands-free voice loop over and over ("type hello world" into the virtual
// microphone, the typed text, the spoken reply, the next turn), on the session's services (see
// tests/e2e/soak, which starts them when needed). Prints the turns completed, the errors, the
// latency from the end of the speech to the first sample of the reply at the speaker and to the
// typed text (p50 and p95, with the gateway's own share apart), the RSS and PSS and open file
// descriptors of every process at the start and the end, and any sanitizer report.
#include "ProcessFigures.h"
#include "VoiceLoop.h"
#include "support/KeyReceiverProcess.h"
#include "support/WaitFor.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {

using namespace quillmark::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds each wait inside a turn (the turn opening, the speech ending, the typing, the reply) and
// inside each barge-in.
constexpr auto turnLimit = 60s;

// Sorts its own copy of the values and takes the nearest rank, rounding `fraction * (n - 1)`. With
// 20 values and 0.95: 0.95 * 19 + 0.5 = 18.55, so index 18, the 19th smallest. An empty list gives
// 0 rather than failing.
double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // The 0.5 turns the truncation into rounding to the nearest index. The clamp below keeps
    // fractions outside 0..1 inside the list.
    const auto index = qsizetype(fraction * double(values.size() - 1) + 0.5);
    return values[std::clamp<qsizetype>(index, 0, values.size() - 1)];
}

// The 44-character field lines the figures up in one column under each other. `n` shows how many
// samples stand behind each percentile.
void printFigure(const char* what, const QList<double>& values)
{
    std::printf("%-44s p50 %7.0f ms  p95 %7.0f ms  (n=%lld)\n", what, percentile(values, 0.5),
                percentile(values, 0.95), static_cast<long long>(values.size()));
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Returns 1 so that `main` can return its result as the exit code. The status, when given, adds
// the program's state to the message.
int fail(const char* why, StatusWatch* status = nullptr)
{
    std::fprintf(stderr, "voice_loop_soak: %s\n", why);
    if (status)
        std::fprintf(stderr, "%s\n", qPrintable(status->describe()));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this attribute only when it is set before the application object is built.
    QGuiApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // `--turns` has no default, so its value is empty and `toInt` gives 0. That 0 means the run is
    // bounded by `--minutes` instead.
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("run this long"),
                      QStringLiteral("N"), QStringLiteral("2")});
    parser.addOption({QStringLiteral("turns"), QStringLiteral("run this many turns instead"),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("barge-ins"),
                      QStringLiteral("then this many replies cut by the hot key, timed"),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("quillmark"), QStringLiteral("the program"),
                      QStringLiteral("PATH"), QStringLiteral(QUILLMARK_PATH)});
    parser.addOption({QStringLiteral("quillmarkctl"), QStringLiteral("its control tool"),
                      QStringLiteral("PATH"), QStringLiteral(QUILLMARKCTL_PATH)});
    parser.addOption({QStringLiteral("gateway"), QStringLiteral("the reference gateway"),
                      QStringLiteral("PATH"), QStringLiteral(QUILLMARK_GATEWAY_PATH)});
    parser.addHelpOption();
    parser.process(app);
    const QString missing = VoiceLoop::missingServices();
    if (!missing.isEmpty())
        return fail(qPrintable(missing));
    const int turnsWanted = parser.value(QStringLiteral("turns")).toInt();
    const auto runFor = std::chrono::minutes(parser.value(QStringLiteral("minutes")).toInt());

    VoiceLoop loop(
        {parser.value(QStringLiteral("quillmark")), parser.value(QStringLiteral("quillmarkctl")),
         parser.value(QStringLiteral("gateway")), QStringLiteral(SCRIPTED_BROWSER_PATH)});
    if (!loop.startGateway() || !loop.startProgram())
        return fail("the gateway or the program did not start");
    StatusWatch& status = loop.status();
    if (!loop.signIn() || !loop.finishOnboarding())
        return fail("signing in and onboarding failed", &status);
    KeyReceiverProcess receiver(QStringLiteral(KEY_RECEIVER_PATH), {}, loop.environment());
    if (!receiver.waitUntilReady())
        return fail("the receiving window did not come up");

    // Taken after sign-in and onboarding, so the figures at the start and at the end differ only
    // by the turns run in between.
    const QList<qint64> gatewayPids{loop.gateway().processId()};
    const qint64 programPid = loop.program()->processId();
    const ProcessFigures atStart = ProcessFigures::of(programPid, gatewayPids);

    int turns = 0;
    int errors = 0;
    QList<double> toSound, toTyped;
    const Clock::time_point begun = Clock::now();
    // Counts a program that has ended as one error and ends the loop. It prints whether the
    // program crashed or exited, with its code.
    const auto programRuns = [&] {
        if (loop.program()->state() == QProcess::Running)
            return true;
        ++errors;
        std::fprintf(stderr, "the program ended (%s, status %d)\n",
                     loop.program()->exitStatus() == QProcess::CrashExit ? "crashed" : "exited",
                     loop.program()->exitCode());
        return false;
    };
    // In turns mode, failed turns count toward the total, so every attempt counts. With `--turns
    // 10`, 7 turns and 3 errors make 10 and the loop stops.
    while ((turnsWanted > 0 ? turns + errors < turnsWanted : Clock::now() - begun < runFor) &&
           programRuns()) {
        const auto turnHeard = [&] {
            return status.flag(QStringLiteral("IsListening")) && loop.gatewayHearsTheTurn();
        };
        // When no turn opens, the turn is counted as an error. The loop stops if the status watch
        // has ended; otherwise the hot key opens a turn by hand.
        if (!waitFor(turnHeard, turnLimit)) {
            ++errors;
            // `turns + errors` is the number of this attempt, counted after the error was added.
            std::fprintf(stderr, "turn %d: no turn opened\n%s\n", turns + errors,
                         qPrintable(loop.explain()));
            if (!status.isRunning())
                break;
            loop.pressHotkey(); // open one by hand and go on
            continue;
        }
        // Measured before speaking, so the wait below asks for 11 more characters, the length of
        // "hello world".
        const qsizetype typedBefore = receiver.text().size();
        const Clock::time_point said = Clock::now();
        if (!loop.microphone().say(QStringLiteral("type hello world")))
            return fail("espeak-ng or paplay failed");
        // The result is not checked: a microphone still speaking shows up later as a missing
        // `lastSample` or a missing reply. Latencies are measured from the last sample the
        // microphone played, not from `said`.
        waitFor([&] { return !loop.microphone().isSaying(); }, turnLimit);
        const auto lastSample = loop.microphone().lastSampleAt();
        const bool typed = receiver.waitForLength(typedBefore + 11, turnLimit);
        // Taken when the wait returns, so it carries the wait's polling delay as well as the
        // typing.
        const Clock::time_point typedAt = Clock::now();
        // The `IsSpeaking` values since `said` must contain true and end on false: a reply spoken
        // to its end, not only started.
        const bool spoken = waitFor(
            [&] {
                const QStringList speaking = status.valuesSince(QStringLiteral("IsSpeaking"), said);
                return speaking.contains(u"true") && speaking.last() == u"false";
            },
            turnLimit);
        const auto heard = lastSample ? loop.speaker().firstSoundSince(*lastSample) : std::nullopt;
        // A turn that lacks any of the four adds no latency sample, so the percentiles come only
        // from complete turns.
        if (!typed || !spoken || !heard || !lastSample) {
            ++errors;
            std::fprintf(stderr, "turn %d: typed %d spoken %d heard %d\n%s\n", turns + errors,
                         typed, spoken, bool(heard), qPrintable(loop.explain()));
            continue;
        }
        ++turns;
        toSound << millisecondsBetween(*lastSample, *heard);
        toTyped << millisecondsBetween(*lastSample, typedAt);
    }
    // Replies cut by the hot key: from the press to the last sound at the speaker. Each press
    // also opens the turn in which the next question is asked (the first one opens hands-free).
    QList<double> cuts;
    // Barge-ins run only after the timed or counted turns have ended, on the same session.
    const int bargeIns = parser.value(QStringLiteral("barge-ins")).toInt();
    for (int i = 0; i < bargeIns; ++i) {
        const Clock::time_point said = Clock::now();
        // Evaluated in order and stops at the first failure: a heard turn, the question spoken,
        // then any sound at the speaker since `said`.
        const bool speaking =
            waitFor(
                [&] {
                    return status.flag(QStringLiteral("IsListening")) && loop.gatewayHearsTheTurn();
                },
                turnLimit) &&
            loop.microphone().say(QStringLiteral("what can you do")) &&
            waitFor([&] { return loop.speaker().firstSoundSince(said).has_value(); }, turnLimit);
        if (!speaking) {
            ++errors;
            std::fprintf(stderr, "barge-in %d: no reply\n%s\n", i + 1, qPrintable(loop.explain()));
            // One failed barge-in ends the rest of them, since each press opens the turn the next
            // one needs.
            break;
        }
        // Recorded because the reply may already have ended before the press. In that case the cut
        // measured below does not stop any speech.
        const bool speakingAtThePress = status.flag(QStringLiteral("IsSpeaking"));
        const Clock::time_point pressed = Clock::now();
        loop.pressHotkey();
        waitFor([&] { return loop.speaker().silentFor(500ms); }, turnLimit);
        // The last sound can come before the press; `max` then records 0 ms.
        cuts << std::max(0.0, millisecondsBetween(pressed, *loop.speaker().lastSound()));
        // Stays -1, and is printed as -1, when no change of `IsSpeaking` to false at or after the
        // press is found.
        double stateAfter = -1;
        for (const StatusWatch::Change& change : status.changes()) {
            if (change.at >= pressed && change.name == u"IsSpeaking" && change.value == u"false") {
                stateAfter = millisecondsBetween(pressed, change.at);
                break;
            }
        }
        std::printf("barge-in %d: last sound %.0f ms after the hot key, the program not speaking "
                    "after %.0f ms (%s at the press)\n",
                    i + 1, cuts.last(), stateAfter,
                    speakingAtThePress ? "speaking" : "not speaking");
    }
    // Taken before quitting, while both processes still run and can be measured.
    const ProcessFigures atEnd = ProcessFigures::of(programPid, gatewayPids);
    loop.quitProgram();

    std::printf("turns completed %d, errors %d, in %.0f s\n", turns, errors,
                millisecondsBetween(begun, Clock::now()) / 1000);
    printFigure("end of speech -> first reply sample heard", toSound);
    printFigure("end of speech -> text typed in the window", toTyped);
    // The gateway's own share is parsed from its standard output, one line per reply.
    const GatewayTimings gateway =
        GatewayTimings::from(loop.gatewayOutput().split(u'\n', Qt::SkipEmptyParts));
    printFigure("  of which the gateway: recognition", gateway.recognise);
    printFigure("  of which the gateway: to first speech", gateway.firstSpeech);
    std::printf("  (the program waits %d ms of silence before it ends a turn)\n", 3000);
    if (bargeIns > 0) {
        printFigure("hot key during a reply -> last sound heard", cuts);
        std::printf("  (the speaker's monitor is read with 10 ms of latency)\n");
    }
    std::printf("processes at the start:\n%s", qPrintable(atStart.describe()));
    std::printf("processes at the end:\n%s", qPrintable(atEnd.describe()));
    // Looks in the program's merged log and in the gateway's standard error.
    const SanitizerReports reports = SanitizerReports::in(
        loop.programLog() + u'\n' + QString::fromUtf8(loop.gateway().errorOutput()));
    std::printf("sanitizer reports: %s\n",
                reports.errors.isEmpty()
                    ? "none"
                    : qPrintable(QStringLiteral("\n") + reports.errors.join(u'\n')));
    // Memory still held when the programs end is shown; it does not fail the run.
    if (!reports.leaks.isEmpty())
        std::printf("held at exit:\n%s\n", qPrintable(reports.leaks.join(u'\n')));
    // Exits 0 only with no errors, no sanitizer errors and at least one completed turn. Leaks
    // printed above do not affect the exit code.
    return errors == 0 && reports.errors.isEmpty() && turns > 0 ? 0 : 1;
}

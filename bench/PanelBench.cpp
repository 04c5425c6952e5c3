// panel_bench: what the panel costs while a long conversation sits in it, idle and while the
// newest row is a partial transcript that changes as a person talks.
//
// The panel's content (signed in, onboarding done) runs in a real window on the X server with
// Qt Quick's software renderer, on an AppState over fakes that the gateway's events fill. After
// the rows are in and the window has settled, two phases of the same length are measured: idle,
// then the last row's text changing at a fixed interval. For each: the process's CPU time as a
// share of one core, the frames drawn, and the time per frame. Then the resident memory.
#include "UiHarness.h"
#include "ui/orb/WebEngineSetup.h"
#include "ui/qml/UiTypes.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(Quillmark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

namespace {

using quillmark::testing::UiHarness;

/// The panel window as the program shows it: the panel's size, its content filling it.
constexpr char panelWindow[] = R"(
import QtQuick
import QtQuick.Window
import Quillmark.Ui

Window {
    width: 360
    height: 640
    color: Theme.colors.popoverMaterial
    title: "panel_bench"
    MenuBarContentView { anchors.fill: parent }
}
)";

/// What people say and what the agent answers, of several lengths so that rows wrap differently.
constexpr const char* userLines[] = {
    "What's on my calendar tomorrow?",
    "Can you draft a reply to Sam about moving Thursday's review to Friday morning?",
    "Open the budget sheet.",
    "Summarise the last three emails from the design team and tell me which ones need an answer "
    "before the end of the week.",
    "Thanks, that's all.",
};
constexpr const char* assistantLines[] = {
    "You have two meetings: the design review at 10:00 and a call with Priya at 15:30.",
    "Sure. I've written a short, friendly reply and typed it into your mail window.",
    "Done.",
    "Three emails: the logo sizes (needs an answer by Thursday), the new palette (for your "
    "information) and the offsite dates (Lena asks which week suits you best).",
    "Anytime.",
};
/// What the person is saying while the last row is being heard; it grows and starts over.
constexpr char spoken[] = "and then could you move the one on Friday to the week after, unless "
                          "Priya has already said she can't make it, in which case just leave it";

QString eventJson(const char* type, const QString& text, std::optional<bool> final)
{
    QJsonObject event{{QStringLiteral("type"), QLatin1String(type)},
                      {QStringLiteral("text"), text}};
    if (final)
        event.insert(QStringLiteral("final"), *final);
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

/// Fills the transcript with `rows` rows: finished turns, the user's and the agent's in turn,
/// then one partial transcript as the last row.
void fill(UiHarness& h, int rows)
{
    for (int i = 0; i < rows - 1; ++i) {
        // Counted back from the partial row, so that the row before it is the agent's.
        const bool agent = (rows - 2 - i) % 2 == 0;
        const auto pick = [i](const auto& lines) {
            return QString::fromUtf8(lines[std::size_t(i / 2) % std::size(lines)]);
        };
        if (agent)
            h.event(eventJson("assistant_text", pick(assistantLines), std::nullopt));
        else
            h.event(eventJson("transcript", pick(userLines), true));
    }
    if (rows > 0)
        h.event(eventJson("transcript", QStringLiteral("and then"), false));
}

/// The process's CPU time, user and system, in seconds.
struct CpuTime {
    double user = 0;
    double system = 0;

    static CpuTime now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
    }
};

/// Times every frame the window draws: the whole frame (from the end of the animation step,
/// through polish, sync and render, to the image on the screen) and its render pass alone.
/// The software renderer draws on this thread, so the signals arrive here in order.
class FrameClock {
public:
    explicit FrameClock(QQuickWindow& window)
    {
        m_clock.start();
        const auto stamp = [this](qint64& at) {
            return [this, &at] { at = m_clock.nsecsElapsed(); };
        };
        QObject::connect(&window, &QQuickWindow::afterAnimating, &window, stamp(m_frameStart),
                         Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::beforeRendering, &window, stamp(m_renderStart),
                         Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::afterRendering, &window,
            [this] { m_renderMs.push_back((m_clock.nsecsElapsed() - m_renderStart) / 1e6); },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                if (m_frameStart >= 0)
                    m_frameMs.push_back((m_clock.nsecsElapsed() - m_frameStart) / 1e6);
                m_frameStart = -1;
                ++m_frames;
                if (m_onFrame)
                    m_onFrame();
            },
            Qt::DirectConnection);
    }

    void reset()
    {
        m_frames = 0;
        m_frameMs.clear();
        m_renderMs.clear();
    }
    void onFrame(std::function<void()> callback) { m_onFrame = std::move(callback); }

    int frames() const { return m_frames; }
    const std::vector<double>& frameMs() const { return m_frameMs; }
    const std::vector<double>& renderMs() const { return m_renderMs; }

private:
    QElapsedTimer m_clock;
    qint64 m_frameStart = -1;
    qint64 m_renderStart = 0;
    int m_frames = 0;
    std::vector<double> m_frameMs;
    std::vector<double> m_renderMs;
    std::function<void()> m_onFrame;
};

struct Spread {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::size_t(q * double(values.size() - 1))]; };
    return {at(0.5), at(0.95), values.back()};
}

/// Runs the event loop for `seconds`, calling `tick` every `intervalMs` (when given), and prints
/// one line of figures for the phase.
void measure(const char* name, FrameClock& frames, double seconds, int intervalMs,
             const std::function<void()>& tick)
{
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    int updates = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        tick();
        ++updates;
    });
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);

    frames.reset();
    QElapsedTimer wall;
    const CpuTime before = CpuTime::now();
    wall.start();
    if (tick)
        ticker.start(intervalMs);
    loop.exec();
    ticker.stop();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const CpuTime after = CpuTime::now();

    const double user = after.user - before.user;
    const double system = after.system - before.system;
    const Spread frame = spreadOf(frames.frameMs());
    const Spread render = spreadOf(frames.renderMs());
    std::printf("%-6s seconds=%.2f cpu_pct=%.1f user_s=%.2f sys_s=%.2f updates=%d frames=%d "
                "fps=%.1f frame_ms_median=%.2f frame_ms_p95=%.2f frame_ms_max=%.2f "
                "render_ms_median=%.2f render_ms_p95=%.2f render_ms_max=%.2f\n",
                name, elapsed, 100.0 * (user + system) / elapsed, user, system, updates,
                frames.frames(), frames.frames() / elapsed, frame.median, frame.p95, frame.max,
                render.median, render.p95, render.max);
    std::fflush(stdout);
}

/// Resident memory now and at its peak, in MiB.
std::pair<double, double> residentMiB()
{
    double now = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {now, double(usage.ru_maxrss) / 1024};
}

/// Runs the event loop until the window has drawn its first frame, then `afterMs` more, so that
/// the list has laid out, gone to its end and finished its transitions. Whether a frame came
/// within `limitMs`. (The panel has endless animations, so "no more frames" is no sign.)
bool settle(FrameClock& frames, int afterMs, int limitMs)
{
    QEventLoop loop;
    QTimer after;
    after.setSingleShot(true);
    QObject::connect(&after, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool drawn = false;
    frames.onFrame([&] {
        if (!drawn)
            after.start(afterMs);
        drawn = true;
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    frames.onFrame({});
    return drawn;
}

} // namespace

int main(int argc, char** argv)
{
    // A real window on the X server, drawn by the software renderer, unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    quillmark::orb::prepareWebEngine();
    QGuiApplication app(argc, argv);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "The panel's CPU and frame times with a long conversation, idle and while the last "
        "row's partial transcript changes."));
    options.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Length of each phase (default 10)."),
                                           QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("Rows in the conversation (default 200)."),
                                        QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption intervalOption(
        QStringLiteral("interval-ms"),
        QStringLiteral("Time between partial transcripts (default 50)."), QStringLiteral("N"),
        QStringLiteral("50"));
    options.addOptions({secondsOption, rowsOption, intervalOption});
    options.process(app);
    bool secondsOk = false, rowsOk = false, intervalOk = false;
    const double seconds = options.value(secondsOption).toDouble(&secondsOk);
    const int rows = options.value(rowsOption).toInt(&rowsOk);
    const int intervalMs = options.value(intervalOption).toInt(&intervalOk);
    if (!secondsOk || seconds <= 0 || !rowsOk || rows < 1 || !intervalOk || intervalMs < 1) {
        std::fprintf(stderr, "panel_bench: --seconds, --rows and --interval-ms take positive "
                             "numbers\n");
        return 2;
    }

    quillmark::ui::prepareUiProcess();
    UiHarness harness(true);
    harness.signIn(QStringLiteral("ada.lovelace@example.com"));
    harness.connection(QStringLiteral("connected"));
    fill(harness, rows);
    quillmark::ui::provideAppState(&harness.state());

    {
        QQmlEngine engine;
        engine.addImportPath(QString::fromLatin1(quillmark::ui::uiImportPath));
        QQmlComponent component(&engine);
        component.setData(panelWindow, QUrl(QStringLiteral("qrc:/panel_bench/Window.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            std::fprintf(stderr, "panel_bench: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        FrameClock frames(*window);
        window->show();
        if (!settle(frames, 2000, 30'000)) {
            std::fputs("panel_bench: the window drew no frame in 30 s\n", stderr);
            return 1;
        }

        const auto* list = window->findChild<QQuickItem*>(QStringLiteral("transcriptList"));
        const auto* api = window->rendererInterface();
        std::printf(
            "panel_bench rows=%d rows_shown=%d delegates=%d seconds=%g interval_ms=%d "
            "platform=%s renderer=%s\n",
            rows, list ? list->property("count").toInt() : -1,
            list ? int(list->property("contentItem").value<QQuickItem*>()->childItems().size())
                 : -1,
            seconds, intervalMs, qPrintable(QGuiApplication::platformName()),
            api && api->graphicsApi() == QSGRendererInterface::Software ? "software" : "hardware");
        std::fflush(stdout);

        measure("idle", frames, seconds, intervalMs, {});
        const QStringList words = QString::fromUtf8(spoken).split(QLatin1Char(' '));
        qsizetype said = 2;
        measure("update", frames, seconds, intervalMs, [&] {
            // One more word each time, starting over after the last.
            said = said % words.size() + 1;
            harness.event(eventJson("transcript", words.first(said).join(QLatin1Char(' ')), false));
        });

        const auto [rss, peak] = residentMiB();
        std::printf("memory rss_mib=%.1f peak_rss_mib=%.1f\n", rss, peak);
        window.reset();
    }
    quillmark::ui::provideAppState(nullptr);
    return 0;
}

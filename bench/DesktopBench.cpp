// Typing and screenshot figures on an X server (the scripts/test setup: Xvfb with openbox).
//
//   desktop_bench
//
// Typing: 2,000 mixed characters (ASCII, accented Latin, symbols, CJK, emoji) typed into a text
// field in another process, on the "us" layout and again on "us,de" with the German group active
// and Caps Lock on; characters per second, how many arrived wrong, and how often the keyboard
// map was read. Paste: 5,000
// characters, from the call until the field holds them. Clipboard snapshot: how long the main
// thread waits for another program's clipboard when one of its formats never comes (the
// clipboard_owner helper). Focus check: the time of the check made before each key press and
// typed character, that the keys still go to the window they went to. Screenshot:
// capture and encode of the primary monitor.
#include "core/QtScheduler.h"
#include "desktop/QtClipboard.h"
#include "desktop/ScreenCapture.h"
#include "desktop/ScreenshotFormat.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11Focus.h"
#include "desktop/x11/XTestKeyboard.h"
#include "support/KeyReceiverProcess.h"
#include "support/WaitFor.h"
#include "support/XkbServerState.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <random>

namespace {

using namespace quillmark;
using namespace quillmark::testing;
using namespace std::chrono_literals;

class Receiver : public KeyReceiverProcess {
public:
    Receiver() : KeyReceiverProcess(QStringLiteral(KEY_RECEIVER_PATH)) { waitUntilReady(); }
};

QString mixedText(int count)
{
    const QStringList pool = {
        QStringLiteral("a"),          QStringLiteral("Z"),      QStringLiteral("7"),
        QStringLiteral(" "),          QStringLiteral("."),      QStringLiteral("\u00e9"),
        QStringLiteral("\u00fc"),     QStringLiteral("\u00df"), QStringLiteral("\u2713"),
        QStringLiteral("\u20ac"),     QStringLiteral("\u65e5"), QStringLiteral("\u672c"),
        QStringLiteral("\U0001F44D"), QStringLiteral("~"),      QStringLiteral("q"),
        QStringLiteral("k")};
    std::mt19937 random(5);
    std::uniform_int_distribution<qsizetype> pick(0, pool.size() - 1);
    QString text;
    for (int i = 0; i < count; ++i)
        text += pool[pick(random)];
    return text;
}

int differences(const QString& expected, const QString& actual)
{
    const QStringList a = graphemeClusters(expected);
    const QStringList b = graphemeClusters(actual);
    int wrong = int(std::abs(a.size() - b.size()));
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        wrong += a[i] == b[i] ? 0 : 1;
    return wrong;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    XTestKeyboard keyboard;
    QtClipboard clipboard;
    X11Focus focus;
    QtScheduler scheduler;
    TextInjector injector(keyboard, clipboard, focus, scheduler,
                          [](std::chrono::milliseconds pause) { QThread::msleep(pause.count()); });
    if (!injector.ensureAccessibilityPermission(false)) {
        std::printf("no XTEST on this display\n");
        return 1;
    }
    XkbServerState server;
    auto typing = [&](const char* setting) {
        // Typed in chunks below the paste threshold, as the gateway's type events would come.
        Receiver receiver;
        const int readsBefore = keyboard.keymapReads();
        const QString text = mixedText(2000);
        const QStringList clusters = graphemeClusters(text);
        QElapsedTimer clock;
        clock.start();
        for (qsizetype at = 0; at < clusters.size(); at += 150)
            injector.typeText(clusters.mid(at, 150).join(QString()), nullptr);
        receiver.waitForLength(text.size(), 60s);
        const double seconds = double(clock.elapsed()) / 1000;
        std::printf("typing (%s): %lld characters in %.2f s, %.0f characters/s, %d wrong, "
                    "keyboard map read %d times\n",
                    setting, static_cast<long long>(clusters.size()), seconds,
                    double(clusters.size()) / seconds, differences(text, receiver.text()),
                    keyboard.keymapReads() - readsBefore);
    };
    typing("us");
    server.setLayouts(QStringLiteral("us,de"));
    server.lockGroup(1);
    server.setCapsLock(true);
    typing("us,de, German active, Caps Lock on");
    server.reset();
    {
        Receiver receiver;
        const QString text = QString(5000, u'p');
        QElapsedTimer clock;
        clock.start();
        injector.typeText(text, nullptr);
        const bool arrived = receiver.waitForLength(text.size(), 30s);
        std::printf("paste: 5000 characters %s in %lld ms\n",
                    arrived ? "arrived" : "did NOT arrive",
                    static_cast<long long>(clock.elapsed()));
    }
    {
        Receiver receiver;
        const WindowId window = focus.keyboardWindow();
        constexpr int checks = 2000;
        int reached = 0;
        QElapsedTimer clock;
        clock.start();
        const std::clock_t cpuBefore = std::clock();
        for (int i = 0; i < checks; ++i)
            reached += focus.keyboardWindow() == window ? 1 : 0;
        const double cpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        std::printf("focus check before each key: %.1f us on average, %.1f us of it this "
                    "process's CPU (%d of %d found the same window)\n",
                    double(clock.nsecsElapsed()) / checks / 1e3, cpu / checks * 1e6, reached,
                    checks);
    }
    {
        QProcess owner;
        owner.start(QStringLiteral(CLIPBOARD_OWNER_PATH),
                    {QStringLiteral("CLIPBOARD"), QStringLiteral("text/plain=hello"),
                     QStringLiteral("application/x-stuck!"),
                     QStringLiteral("application/x-more=more")});
        waitFor([&] { return owner.canReadLine(); }, 10s);
        waitFor([&] { return !clipboard.holdsOwnText(Selection::clipboard); }, 10s);
        QElapsedTimer clock;
        clock.start();
        const auto content = clipboard.snapshot(Selection::clipboard);
        std::printf("clipboard snapshot, one format never answered: %lld ms on the main thread "
                    "(budget %lld ms), %lld formats saved\n",
                    static_cast<long long>(clock.elapsed()),
                    static_cast<long long>(QtClipboard::snapshotBudget.count()),
                    content ? static_cast<long long>(content->size()) : -1LL);
        owner.kill();
        owner.waitForFinished();
    }
    {
        ScreenCapture capture(scheduler);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        qint64 total = 0;
        qint64 bytes = 0;
        constexpr int runs = 10;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            bytes = screenshot::jpegBase64(capture.capture()).size();
            total += clock.nsecsElapsed();
        }
        std::printf("screenshot: %dx%d captured, scaled and encoded in %.1f ms on average "
                    "(%lld bytes of Base64)\n",
                    screen.width(), screen.height(), double(total) / runs / 1e6,
                    static_cast<long long>(bytes));
    }
    return 0;
}

// quillmarkctl screenshot, highlight and notify: the desktop effects, one at a time.
#include "core/QtScheduler.h"
#include "ctl/Commands.h"
#include "desktop/HighlightOverlay.h"
#include "desktop/Notifications.h"
#include "desktop/ScreenCapture.h"
#include "desktop/ScreenshotFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

namespace quillmark::ctl {

// Writes the screenshot the gateway would get, as a JPEG file; prints its size.
int screenshotCommand(const QStringList& arguments)
{
    // Exactly two arguments are accepted, the first being --out; any other shape is a usage error
    // with status 2.
    if (arguments.size() != 2 || arguments[0] != u"--out") {
        printError(QStringLiteral("usage: quillmarkctl screenshot --out FILE.jpg"));
        return 2;
    }
    QtScheduler scheduler;
    ScreenCapture capture(scheduler);
    // The permission check runs before any capture, and a failure returns 1 without touching the
    // output file.
    if (!capture.hasPermission()) {
        printError(QStringLiteral("screenshots need an X11 session (DISPLAY)"));
        return 1;
    }
    // The timing covers capture and JPEG encoding only, because elapsed is read before the file is
    // opened and written.
    QElapsedTimer clock;
    clock.start();
    const QImage image = capture.capture();
    // The base64 text is decoded back to raw bytes so the file holds a plain JPEG; an empty result
    // is reported below as a failed write.
    const QByteArray jpeg = QByteArray::fromBase64(screenshot::jpegBase64(image));
    const qint64 elapsed = clock.elapsed();
    QFile file(arguments[1]);
    // The conditions short-circuit: an empty encoding never opens the file, and a short write is
    // reported the same way as an open failure.
    if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(jpeg) != jpeg.size()) {
        printError(QStringLiteral("could not write the screenshot to %1").arg(arguments[1]));
        return 1;
    }
    // For example, a 1920x1080 capture encoded to 240000 bytes in 85 ms prints "1920x1080 240000
    // bytes in 85 ms".
    printLine(QStringLiteral("%1x%2 %3 bytes in %4 ms")
                  .arg(image.width())
                  .arg(image.height())
                  .arg(jpeg.size())
                  .arg(elapsed)
                  .toUtf8());
    return 0;
}

// Shows the highlight and waits until it is hidden again.
int highlightCommand(const QStringList& arguments)
{
    // All five arguments must parse as doubles; the loop stops at the first bad one because ok
    // turns false, so "0.1 0.1 x 0.5 2000" fails on the third.
    bool ok = arguments.size() == 5;
    double values[5] = {};
    for (qsizetype i = 0; ok && i < 5; ++i)
        values[i] = arguments[i].toDouble(&ok);
    if (!ok) {
        printError(QStringLiteral("usage: quillmarkctl highlight X Y W H MS (fractions of the "
                                  "screen, duration in milliseconds)"));
        return 2;
    }
    if (!QGuiApplication::primaryScreen()) {
        printError(QStringLiteral("there is no screen to highlight on"));
        return 1;
    }
    QtScheduler scheduler;
    HighlightOverlay overlay(scheduler);
    overlay.show(values[0], values[1], values[2], values[3], values[4]);
    // A null window after show is taken to mean that the region lies wholly off the screen.
    if (!overlay.window()) {
        printError(QStringLiteral("no part of that region is on the screen"));
        return 1;
    }
    // Visibility is polled every 50 ms, and the event loop ends on the first tick that finds the
    // window hidden, so the command returns shortly after the highlight goes.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!overlay.window()->isVisible())
            QCoreApplication::quit();
    });
    poll.start(50);
    QCoreApplication::exec();
    return 0;
}

// Posts one notification and waits for the notification service to take it.
int notifyCommand(const QStringList& arguments)
{
    if (arguments.size() != 2) {
        printError(QStringLiteral("usage: quillmarkctl notify TITLE BODY"));
        return 2;
    }
    Notifications notifications;
    notifications.requestAuthorization();
    notifications.post(arguments[0], arguments[1]);
    // Polling every 20 ms quits once no bus call is pending, and the 10-second single shot ends
    // the wait if the service never answers.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (notifications.pendingCalls() == 0)
            QCoreApplication::quit();
    });
    poll.start(20);
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // serverAvailable is read only after the loop, so it reflects whatever answer arrived during
    // the wait.
    if (!notifications.serverAvailable()) {
        printError(QStringLiteral("no notification service answered on the session bus"));
        return 1;
    }
    return 0;
}

} // namespace quillmark::ctl

// quillmarkctl record: the microphone's frames exactly as they would go to the gateway.
#include "audio/AudioCapture.h"
#include "audio/pulse/PulseCaptureStream.h"
#include "core/QtScheduler.h"
#include "ctl/AudioEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace quillmark::ctl {

int recordCommand(const QStringList& arguments)
{
    double seconds = 0;
    QString out;
    // Reads flag and value in pairs. An unknown flag is skipped here, but the size check below
    // still demands exactly four arguments.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--seconds")
            seconds = arguments[i + 1].toDouble();
        else if (arguments[i] == u"--out")
            out = arguments[i + 1];
    }
    if (!(seconds > 0) || out.isEmpty() || arguments.size() != 4) {
        printError(QStringLiteral("usage: quillmarkctl record --seconds S --out FILE"));
        return 2;
    }
    QFile file(out);
    // The output is opened and truncated before the sound server is reached, so a bad path fails
    // before any capture starts.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        printError(QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
        return 1;
    }
    AudioEnvironment audio;
    if (!audio.connect())
        return 1;
    QtScheduler scheduler;
    PulseCaptureStream stream(audio.pulse, scheduler);
    AudioCapture capture(stream, *audio.devices, scheduler);

    qint64 frames = 0;
    // lowest starts at 1 and highest at 0, so the first level sets both. anyLevel tells whether
    // any level arrived at all.
    float lowest = 1;
    float highest = 0;
    bool anyLevel = false;
    capture.onFrame = [&](const QByteArray& frame) {
        file.write(frame);
        ++frames;
    };
    capture.onLevel = [&](float level) {
        if (!capture.isCapturing())
            return; // the closing 0 says that capture stopped, not what was heard
        anyLevel = true;
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    };
    int status = 0;
    // A failure during capture ends the run with status 1. Frames written before it stay in the
    // file.
    capture.onFailure = [&](const Failure& failure) {
        printError(QStringLiteral("Mic error: ") + failure.description);
        status = 1;
        QCoreApplication::quit();
    };
    if (const std::optional<Failure> failure = capture.start()) {
        printError(QStringLiteral("Mic error: ") + failure->description);
        return 1;
    }
    // seconds becomes milliseconds, so 2.5 gives 2500 ms. Capture is stopped before the event loop
    // is told to end.
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), [&] {
        capture.stop();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    printLine(QByteArray("frames ") + QByteArray::number(frames));
    // If no level arrived while capturing, both values print as '-'.
    printLine(anyLevel ? QStringLiteral("level %1 %2")
                             .arg(double(lowest), 0, 'f', 4)
                             .arg(double(highest), 0, 'f', 4)
                             .toUtf8()
                       : QByteArray("level - -"));
    return status;
}

} // namespace quillmark::ctl

// quillmarkctl play: raw speech through the speech player, fed as the gateway feeds it.
#include "audio/TTSPlayer.h"
#include "audio/pulse/PulsePlaybackStream.h"
#include "core/QtScheduler.h"
#include "ctl/AudioEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace quillmark::ctl {

int playCommand(const QStringList& arguments)
{
    QString path;
    int rate = 24000;
    // --rate takes the next argument and the first other argument is the path. Any further
    // argument sets rate to 0, so the check below rejects it, as it does a rate toInt cannot read.
    // A trailing --rate with nothing after it is taken as the path.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--rate" && i + 1 < arguments.size())
            rate = arguments[++i].toInt();
        else if (path.isEmpty())
            path = arguments[i];
        else
            rate = 0;
    }
    if (path.isEmpty() || rate <= 0) {
        printError(QStringLiteral("usage: quillmarkctl play FILE [--rate R]"));
        return 2;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return 1;
    }
    const QByteArray audio = file.readAll();
    AudioEnvironment environment;
    if (!environment.connect())
        return 1;
    QtScheduler scheduler;
    PulsePlaybackStream stream(environment.pulse);
    TTSPlayer player(stream, scheduler, environment.devices->playbackSinkName());

    // Chunks of 100 ms at real-time pace, as the gateway streams speech; then the end.
    const qsizetype chunkBytes = qsizetype(rate) / 10 * 2;
    // Advances by chunkBytes per tick. At 24000 Hz that is 24000 / 10 * 2 = 4800 bytes, or 2400
    // two-byte samples, or 100 ms. mid clips the last chunk to what remains.
    qsizetype offset = 0;
    QElapsedTimer clock;
    QTimer feeder;
    feeder.setInterval(100);
    // Called once straight away and then every 100 ms, so the first chunk does not wait a period.
    // On the tick after the last chunk it stops the timer and ends the utterance.
    const auto feed = [&] {
        if (offset < audio.size()) {
            player.enqueue(audio.mid(offset, chunkBytes));
            offset += chunkBytes;
            return;
        }
        feeder.stop();
        player.endUtterance();
    };
    QObject::connect(&feeder, &QTimer::timeout, feed);
    // A level report is the moment to check whether playback has drained. The offset test keeps a
    // gap before the last chunk from ending the run early.
    player.onLevel = [&](float) {
        if (!player.isPlaying() && offset >= audio.size())
            QCoreApplication::quit();
    };
    clock.start();
    player.begin(rate);
    feeder.start();
    feed();
    QCoreApplication::exec();
    printLine(QStringLiteral("played %1 s in %2 s")
                  .arg(double(audio.size()) / 2 / rate, 0, 'f', 3)
                  .arg(double(clock.elapsed()) / 1000, 0, 'f', 3)
                  .toUtf8());
    return 0;
}

} // namespace quillmark::ctl

// How fast FrameAssembler turns microphone audio into gateway frames: 60 seconds of 48 kHz
// stereo float32 in 1024-frame buffers (as a sound server delivers them), in seconds of audio
// per second of CPU, beside sox converting the same input to 16 kHz mono s16 in the same run.
//
//   frame_assembler_bench [--seconds N]
#include "audio/FrameAssembler.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

// RUSAGE_SELF gives this process's CPU; RUSAGE_CHILDREN gives that of children which have ended
// and been waited for, so sox's time counts only after waitForFinished.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--seconds"));
    // Defaults to 60 s when --seconds is missing or has no value after it.
    const int seconds = at > 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : 60;

    // Speech-like input: a few tones and some noise, different on the two channels.
    constexpr int rate = 48000;
    // Frame count per channel; the input vector holds the two channels interleaved.
    const size_t frames = size_t(seconds) * rate;
    std::vector<float> input(frames * 2);
    // Fixed seed, so both converters get identical input on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // A 180 Hz and a 2400 Hz tone; the right channel is the same voice at 0.8 with its own
        // noise, so the channels differ.
        const float voice = float(0.3 * std::sin(2 * std::numbers::pi * 180 * t) +
                                  0.1 * std::sin(2 * std::numbers::pi * 2400 * t));
        input[2 * i] = voice + noise(random);
        input[2 * i + 1] = voice * 0.8f + noise(random);
    }

    quillmark::FrameAssembler assembler(rate, 2);
    qsizetype frameCount = 0;
    // Measured after the input has been generated, so only the assembler's work is counted.
    const double before = cpuSeconds(RUSAGE_SELF);
    // 1024-frame buffers with a shorter last one: 60 s is 2,880,000 frames, 2812 full buffers and
    // a final one of 512.
    for (size_t offset = 0; offset < frames; offset += 1024) {
        const qsizetype count = qsizetype(std::min<size_t>(1024, frames - offset));
        // offset counts frames, so the pointer advances 2·offset floats over the interleaved data.
        frameCount += assembler.process(input.data() + 2 * offset, count).frames.size();
    }
    const double ours = cpuSeconds(RUSAGE_SELF) - before;

    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.raw"));
    {
        // sox reads the same interleaved float32 samples from a raw file.
        QFile file(in);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(input.data()),
                   qint64(input.size() * sizeof(float)));
    }
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-t"),
                                      QStringLiteral("raw"),
                                      QStringLiteral("-r"),
                                      QStringLiteral("48000"),
                                      QStringLiteral("-e"),
                                      QStringLiteral("floating-point"),
                                      QStringLiteral("-b"),
                                      QStringLiteral("32"),
                                      QStringLiteral("-c"),
                                      QStringLiteral("2"),
                                      in,
                                      QStringLiteral("-t"),
                                      QStringLiteral("raw"),
                                      QStringLiteral("-r"),
                                      QStringLiteral("16000"),
                                      QStringLiteral("-e"),
                                      QStringLiteral("signed"),
                                      QStringLiteral("-b"),
                                      QStringLiteral("16"),
                                      QStringLiteral("-c"),
                                      QStringLiteral("1"),
                                      folder.filePath(QStringLiteral("out.raw"))});
    // Waits up to ten minutes; sox counts as run only if it finished and exited with code 0.
    const bool soxRan = sox.waitForFinished(600000) && sox.exitCode() == 0;
    const double soxCpu = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;

    std::printf("input: %d s of 48 kHz stereo float32, %zu-frame buffers\n", seconds, size_t(1024));
    // Real-time factor: seconds of audio per second of CPU, so 60 s handled in 0.5 s of CPU prints
    // 120x.
    std::printf("FrameAssembler: %lld frames, %.3f s CPU, %.0fx real time\n",
                static_cast<long long>(frameCount), ours, seconds / ours);
    if (soxRan)
        std::printf("sox:            %.3f s CPU, %.0fx real time\n", soxCpu, seconds / soxCpu);
    else
        std::printf("sox: did not run (%s)\n", sox.readAllStandardError().constData());
    if (soxRan)
        std::printf("FrameAssembler / sox speed: %.2f\n", soxCpu / ours);
    return 0;
}

// Latencies of the audio paths against a running PulseAudio server with the test setup of
// scripts/test (null sink "spk" as the default speaker). Prints its figures.
//
//   audio_latency_bench [--seconds N] [--burst N]
//
// Capture: a pipe source at 48 kHz stereo float is written in 5 ms steps at real-time pace;
// for each frame the microphone service delivers, the time from writing the frame's last input
// sample to onFrame.
// Playback: the speaker's monitor is recorded, each block's time of play reconstructed from the
// record stream's latency. Start: first chunk enqueued until the first sound at the monitor.
// Barge-in: stopImmediately() until the monitor is silent. Jitter: 100 ms chunks at real-time
// pace, each up to 50 ms early or late; silent gaps of 10 ms or more inside the utterance.
// Burst: a reply of --burst N seconds (default 20) given to the player at once: the server's
// overflows, the wall time until the player has drained, and the process's CPU time meanwhile.
// Restart: a PulseAudio server of the bench's own is killed and started again while the
// microphone records; from the moment the new server answers, the time until the connection
// is back and until the next frame arrives.
#include "audio/AudioCapture.h"
#include "audio/AudioDevices.h"
#include "audio/TTSPlayer.h"
#include "audio/pulse/PulseAudioSystem.h"
#include "audio/pulse/PulseCaptureStream.h"
#include "audio/pulse/PulsePlaybackStream.h"
#include "core/AppSettings.h"
#include "core/QtScheduler.h"
#include "support/PulseServer.h"
#include "support/Tone.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace quillmark;
using namespace quillmark::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

QByteArray pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput().trimmed();
}

void printPercentiles(const char* name, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%s: no samples\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%s: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu samples)\n", name,
                values[values.size() / 2],
                values[std::min(values.size() - 1, values.size() * 99 / 100)], values.back(),
                values.size());
}

// ---- capture ----

void measureCapture(double seconds)
{
    // Takes the vector by value so the sort leaves the caller's data alone; p50 is the middle
    // element and p99 is index n*99/100 clamped to the last, so with 50 samples p99 is index 49
    // (the max) and with 200 it is index 198.
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("mic.fifo"));
    const QByteArray module =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
               QStringLiteral("source_name=benchmic"), QStringLiteral("file=") + fifo,
               QStringLiteral("format=float32le"), QStringLiteral("rate=48000"),
               QStringLiteral("channels=2"),
               QStringLiteral("source_properties=device.description=BenchMic")});
    // A non-blocking open for writing only succeeds once the pipe source holds the read end, so
    // the module has to be loaded first; the non-blocking mode also means a full pipe makes
    // write() fail instead of stalling the pacing loop.
    const int fd = ::open(fifo.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
    if (module.isEmpty() || fd < 0) {
        std::printf("capture: could not make the pipe source\n");
        return;
    }
    // Pointing the input device at the pipe source makes AudioCapture record the bench's own
    // samples instead of a real microphone.
    AppSettings settings(folder.filePath(QStringLiteral("s.conf")));
    settings.setInputDeviceUID(QStringLiteral("benchmic"));
    QString error;
    QtScheduler scheduler;
    auto pulse = PulseContext::connect(QStringLiteral("audio-latency-bench"), scheduler, error);
    if (!pulse) {
        std::printf("capture: %s\n", qPrintable(error));
        return;
    }
    PulseAudioSystem system(pulse);
    AudioDevices devices(system, settings);
    PulseCaptureStream stream(pulse, scheduler);
    AudioCapture capture(stream, devices, scheduler);

    // When each input frame was written.
    std::vector<std::pair<qint64, Clock::time_point>> written; // (frames so far, time)
    std::vector<double> latencies;
    qint64 frames = 0;
    capture.onFrame = [&](const QByteArray&) {
        const Clock::time_point now = Clock::now();
        ++frames;
        // Each delivered frame is taken as 1600 samples at 16 kHz, that is 4800 input frames at 48
        // kHz; the third frame therefore ends at input frame 14400, and lower_bound finds the
        // first write whose running total reaches it, the write that held its last sample.
        const qint64 lastInput = frames * 1600 * 3; // 48 kHz in, 16 kHz out
        const auto it =
            std::lower_bound(written.begin(), written.end(), lastInput,
                             [](const auto& entry, qint64 value) { return entry.first < value; });
        // The first five frames are skipped, so start-up buffering does not skew the figures; a
        // frame whose input has not been logged as written gives no sample.
        if (it != written.end() && frames > 5) // past the start-up
            latencies.push_back(ms(now - it->second));
    };
    // A true result from start() is treated as failure here.
    if (capture.start()) {
        std::printf("capture: could not start\n");
        return;
    }
    // 240 interleaved stereo frames, 5 ms at 48 kHz, filled with a continuous 300 Hz tone whose
    // phase carries on from block to block through inputFrames.
    std::vector<float> block(240 * 2);
    qint64 inputFrames = 0;
    const Clock::time_point start = Clock::now();
    while (ms(Clock::now() - start) < seconds * 1000) {
        for (size_t i = 0; i < 240; ++i) {
            const float s = float(0.3 * std::sin(2 * std::numbers::pi * 300 *
                                                 double(inputFrames + qint64(i)) / 48000));
            block[2 * i] = block[2 * i + 1] = s;
        }
        // Only a successful write advances the frame count and logs a timestamp; a write rejected
        // because the pipe is full is retried on the next pass with the same samples.
        if (::write(fd, block.data(), block.size() * sizeof(float)) > 0) {
            inputFrames += 240;
            written.emplace_back(inputFrames, Clock::now());
        }
        // Real-time pace: the next 5 ms block when its time has come.
        const auto due = start + std::chrono::microseconds(inputFrames * 1000000 / 48000);
        waitFor([&] { return Clock::now() >= due; }, std::chrono::milliseconds(6));
    }
    capture.stop();
    ::close(fd);
    // pactl prints the index of the module it loaded, which is what unload-module takes.
    pactl({QStringLiteral("unload-module"), QString::fromUtf8(module)});
    printPercentiles("capture, last sample written to onFrame", latencies);
}

// ---- playback ----

/// Records the speaker's monitor in 1 ms blocks: when each was played and whether it was loud.
class MonitorRecorder {
public:
    // One 1 ms block (48 mono samples) of the monitor.
    struct Block {
        Clock::time_point playedAt; ///< reconstructed from the record stream's latency
        Clock::time_point readAt;   ///< when the bench read it: an upper bound
        bool loud;
    };

    explicit MonitorRecorder(std::shared_ptr<PulseContext> pulse) : m_pulse(std::move(pulse))
    {
        PulseContext::Lock lock(*m_pulse);
        // Mono at 48 kHz, so 48 samples make 1 ms and the block size in onRead follows from it.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
        m_stream = pa_stream_new(m_pulse->context(), "latency monitor", &spec, nullptr);
        pa_stream_set_read_callback(m_stream, &MonitorRecorder::onRead, this);
        // Only fragsize is set, to 5 ms; together with PA_STREAM_ADJUST_LATENCY the server
        // delivers small fragments, and the timing flags let pa_stream_get_latency give an
        // interpolated value on each read.
        pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                  uint32_t(pa_usec_to_bytes(5000, &spec))};
        pa_stream_connect_record(m_stream, "spk.monitor", &attributes,
                                 pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY |
                                                   PA_STREAM_INTERPOLATE_TIMING |
                                                   PA_STREAM_AUTO_TIMING_UPDATE));
    }
    // The read callback is cleared before disconnecting so that no callback can reach this object
    // once it is destroyed.
    ~MonitorRecorder()
    {
        PulseContext::Lock lock(*m_pulse);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    // Returns a copy under the mutex, because onRead appends to m_blocks while the bench is
    // reading.
    std::vector<Block> blocks()
    {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_blocks.clear();
    }

private:
    // Drains every readable fragment: each peek is paired with a drop, including a hole where
    // samples is null, so the stream never stalls on an undropped fragment.
    static void onRead(pa_stream* stream, size_t, void* data)
    {
        auto* self = static_cast<MonitorRecorder*>(data);
        const void* samples = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 &&
               pa_stream_peek(stream, &samples, &bytes) == 0 && bytes > 0) {
            pa_usec_t latency = 0;
            int negative = 0;
            // Measured afresh for each fragment, just before the timestamp it is combined with; a
            // negative latency is counted as zero.
            pa_stream_get_latency(stream, &latency, &negative);
            const Clock::time_point now = Clock::now();
            if (samples) {
                const auto* s = static_cast<const float*>(samples);
                const size_t count = bytes / sizeof(float);
                // The buffer's last sample played `latency` ago; each 1 ms block before it,
                // earlier.
                const Clock::time_point lastPlayed =
                    now - std::chrono::microseconds(negative ? 0 : qint64(latency));
                std::lock_guard lock(self->m_mutex);
                // Whole 48-sample blocks only; a remainder shorter than 1 ms at the end of a
                // fragment is not recorded.
                for (size_t start = 0; start + 48 <= count; start += 48) {
                    float peak = 0;
                    for (size_t i = start; i < start + 48; ++i)
                        peak = std::max(peak, std::abs(s[i]));
                    // Time between the end of this block and the fragment's last sample: with a
                    // 240-sample fragment the first block ends 192 samples, 4 ms, before it.
                    const auto before =
                        std::chrono::microseconds(qint64(count - start - 48) * 1000000 / 48000);
                    // A block counts as loud when its peak exceeds 0.02.
                    self->m_blocks.push_back({lastPlayed - before, now, peak > 0.02f});
                }
            }
            pa_stream_drop(stream);
        }
    }

    std::shared_ptr<PulseContext> m_pulse;
    pa_stream* m_stream = nullptr;
    std::mutex m_mutex;
    std::vector<Block> m_blocks;
};

void measurePlayback(int runs)
{
    QString error;
    QtScheduler scheduler;
    auto pulse = PulseContext::connect(QStringLiteral("audio-latency-bench"), scheduler, error);
    if (!pulse) {
        std::printf("playback: %s\n", qPrintable(error));
        return;
    }
    MonitorRecorder monitor(pulse);
    PulsePlaybackStream stream(pulse);
    TTSPlayer player(stream, scheduler, QString());
    // The lambda that never returns true turns waitFor into a pause; here it waits until the
    // monitor has delivered over 200 ms of blocks, so early blocks are on hand before the first
    // run.
    waitFor([&] { return monitor.blocks().size() > 200; }, 10s); // the monitor starts slowly

    std::vector<double> starts;
    std::vector<double> startsRead;
    std::vector<double> bargeIns;
    std::vector<double> bargeInsRead;
    // One chunk per enqueue; ten of them give about a second of sound, so playback is still
    // running when it is stopped after 500 ms.
    const QByteArray chunk = tone(0.1, 24000);
    for (int run = 0; run < runs; ++run) {
        // The pause lets the previous run fade out of the monitor before clear() discards its
        // blocks.
        waitFor([] { return false; }, 300ms);
        monitor.clear();
        player.begin(24000);
        const Clock::time_point enqueued = Clock::now();
        for (int i = 0; i < 10; ++i)
            player.enqueue(chunk);
        waitFor([] { return false; }, 500ms);
        const Clock::time_point stopped = Clock::now();
        player.stopImmediately();
        // Waits long enough for the last sound to reach the monitor before the blocks are read.
        waitFor([] { return false; }, 300ms);
        const auto blocks = monitor.blocks();
        const auto firstLoud =
            std::find_if(blocks.begin(), blocks.end(), [](const auto& b) { return b.loud; });
        const auto lastLoud =
            std::find_if(blocks.rbegin(), blocks.rend(), [](const auto& b) { return b.loud; });
        if (firstLoud != blocks.end()) {
            // Start latency uses the reconstructed play time; the readAt figure beside it adds the
            // monitor's own delay and serves as an upper bound.
            starts.push_back(ms(firstLoud->playedAt - enqueued));
            startsRead.push_back(ms(firstLoud->readAt - enqueued));
        }
        if (lastLoud != blocks.rend()) {
            bargeIns.push_back(ms(lastLoud->playedAt - stopped));
            bargeInsRead.push_back(ms(lastLoud->readAt - stopped));
        }
    }
    printPercentiles("playback start, first chunk enqueued to first sound", starts);
    printPercentiles("  the same, until the bench read it from the monitor", startsRead);
    printPercentiles("barge-in, stopImmediately to silence", bargeIns);
    printPercentiles("  the same, until the bench read it from the monitor", bargeInsRead);

    // Chunks at real-time pace with up to 50 ms of jitter each way.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> jitter(-50, 50);
    int gaps = 0;
    int longestGap = 0;
    for (int run = 0; run < runs; ++run) {
        waitFor([] { return false; }, 300ms);
        monitor.clear();
        player.begin(24000);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 30; ++i) {
            // Chunk i is due at 100·i ms plus or minus up to 50 ms (the first exactly at start),
            // so chunk 3 may arrive between 250 and 350 ms.
            const auto due = start + std::chrono::milliseconds(100 * i + (i ? jitter(random) : 0));
            waitFor([&] { return Clock::now() >= due; }, 200ms);
            player.enqueue(chunk);
        }
        player.endUtterance();
        waitFor([&] { return !player.isPlaying(); }, 10s);
        waitFor([] { return false; }, 200ms);
        const auto blocks = monitor.blocks();
        const auto first =
            std::find_if(blocks.begin(), blocks.end(), [](const auto& b) { return b.loud; });
        // base() of the reverse iterator points one past the last loud block; with no loud block
        // at all, first is end() and last is begin(), and the loop below does nothing.
        const auto last = std::find_if(blocks.rbegin(), blocks.rend(), [](const auto& b) {
                              return b.loud;
                          }).base();
        int quiet = 0;
        for (auto it = first; it < last; ++it) {
            // Counts consecutive quiet 1 ms blocks; a gap is counted once, when its tenth block is
            // reached, so a 25 ms gap counts as one, and longestGap is in blocks, that is ms.
            quiet = it->loud ? 0 : quiet + 1;
            if (quiet == 10)
                ++gaps;
            longestGap = std::max(longestGap, quiet);
        }
    }
    std::printf("jitter +-50 ms: %d gaps of 10 ms or more in %d utterances of 3 s, longest %d ms\n",
                gaps, runs, longestGap);
}

// User plus system CPU time of the whole process, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---- a reply sent at once ----

void measureBurst(double seconds)
{
    QString error;
    QtScheduler scheduler;
    auto pulse = PulseContext::connect(QStringLiteral("audio-latency-bench"), scheduler, error);
    if (!pulse) {
        std::printf("burst: %s\n", qPrintable(error));
        return;
    }
    PulsePlaybackStream stream(pulse);
    TTSPlayer player(stream, scheduler, QString());

    const QByteArray reply = tone(seconds, 24000);
    const double cpuBefore = cpuSeconds();
    const Clock::time_point start = Clock::now();
    player.begin(24000);
    // The whole reply is split into 4800-byte chunks and handed over at once, with no pacing.
    for (qsizetype at = 0; at < reply.size(); at += 4800)
        player.enqueue(reply.mid(at, 4800));
    player.endUtterance();
    // The timeout scales with the reply: 20 s of audio may take up to 50 s to drain.
    waitFor([&] { return !player.isPlaying(); }, std::chrono::seconds(qint64(seconds) + 30));
    const double wall = ms(Clock::now() - start) / 1000;
    const double cpu = cpuSeconds() - cpuBefore;
    quint64 overflows = 0;
    {
        // The overflow counter is read under the context lock.
        PulseContext::Lock lock(*pulse);
        overflows = stream.overflows();
    }
    std::printf("burst of %.0f s at once: %llu overflows, drained after %.2f s, %.2f s of CPU "
                "(%.1f%% of one core)\n",
                seconds, static_cast<unsigned long long>(overflows), wall, cpu, 100 * cpu / wall);
}

// ---- a sound server restart ----

void measureRestart(int runs)
{
    // A server of the bench's own, so it can be killed without touching the shared test server.
    PulseServer server;
    if (!server.start()) {
        std::printf("restart: could not start a server of our own\n");
        return;
    }
    QTemporaryDir folder;
    AppSettings settings(folder.filePath(QStringLiteral("s.conf")));
    QString error;
    QtScheduler scheduler;
    auto pulse = PulseContext::connect(QStringLiteral("audio-latency-bench"), scheduler, error,
                                       server.address());
    if (!pulse) {
        std::printf("restart: %s\n", qPrintable(error));
        return;
    }
    PulseAudioSystem system(pulse);
    AudioDevices devices(system, settings);
    PulseCaptureStream stream(pulse, scheduler);
    AudioCapture capture(stream, devices, scheduler);
    // Atomic because the frame callback and the waitFor predicates both touch the counter.
    std::atomic<qint64> frames = 0;
    capture.onFrame = [&](const QByteArray&) { ++frames; };
    if (capture.start()) {
        std::printf("restart: the microphone did not start\n");
        return;
    }
    // isReady() is read under the context lock; this returns to true only once the context has
    // reconnected to the new server.
    const auto connected = [&] {
        PulseContext::Lock lock(*pulse);
        return pulse->isReady();
    };
    std::vector<double> reconnects;
    std::vector<double> firstFrames;
    for (int run = 0; run < runs; ++run) {
        // Capture may have stopped with the old server; it is restarted before each run, and a
        // failure ends the runs, though what was measured so far is still printed.
        if (!capture.isCapturing() && capture.start())
            break;
        // Ensures audio is flowing before the kill, so the next-frame figure measures recovery and
        // not start-up.
        waitFor([&] { return frames > 0; }, 10s);
        server.kill();
        waitFor([&] { return !connected(); }, 10s);
        if (!server.start())
            break;
        // Timing starts once start() has returned, which is the moment the new server answers.
        const Clock::time_point answering = Clock::now();
        // Reset after the restart so that frames delivered before the kill are not counted as the
        // next frame.
        frames = 0;
        if (waitFor(connected, 20s))
            reconnects.push_back(ms(Clock::now() - answering));
        if (waitFor([&] { return frames > 0; }, 20s))
            firstFrames.push_back(ms(Clock::now() - answering));
    }
    capture.stop();
    printPercentiles("restart, server answering to connection back", reconnects);
    printPercentiles("restart, server answering to the next captured frame", firstFrames);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--seconds"));
    // The option is used only if it follows the program name and has a value after it; a value
    // that is not a number reads as 0.
    const double seconds = at > 0 && at + 1 < arguments.size() ? arguments[at + 1].toDouble() : 10;
    const qsizetype burstAt = arguments.indexOf(QStringLiteral("--burst"));
    const double burst =
        burstAt > 0 && burstAt + 1 < arguments.size() ? arguments[burstAt + 1].toDouble() : 20;
    // The measurements run one after another, each opening its own connection to the sound server.
    measureCapture(seconds);
    measurePlayback(5);
    measureBurst(burst);
    measureRestart(5);
    return 0;
}

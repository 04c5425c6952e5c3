#pragma once

#include "audio/PlaybackStream.h"
#include "audio/pulse/PulseContext.h"

#include <deque>

namespace quillmark {

/// A PulseAudio playback stream of 32-bit float mono. It plays what it is given at once (no
/// minimum fill), finds the end of each buffer from the stream's play position (the server's
/// read position less the sink's latency, polled every 10 ms while anything is queued), and
/// meters the samples as that position passes them. A flush replaces the stream, so nothing
/// queued is heard.
class PulsePlaybackStream final : public PlaybackStream {
public:
    static constexpr int targetMilliseconds = 40; ///< the server-side buffer asked for
    static constexpr pa_usec_t pollInterval = 10 * PA_USEC_PER_MSEC;
    static constexpr size_t meterBlock = 1024;

    explicit PulsePlaybackStream(std::shared_ptr<PulseContext> pulse);
    ~PulsePlaybackStream() override;

    bool configure(int sampleRate, const QString& sink) override;
    void write(std::vector<float> samples, quint64 id) override;
    void play() override;
    void pause() override;
    void flush() override;

private:
    struct Pending {
        quint64 endSample; ///< the stream position just after the buffer
        quint64 id;
    };

    bool create();  // with the lock held
    void destroy(); // with the lock held
    void arm();     // with the lock held
    void poll();    // on the loop's thread
    void drained(); // on the loop's thread: the server has played out all it had
    static void onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data);

    std::shared_ptr<PulseContext> m_pulse;
    // Everything below is touched with the loop locked (or on the loop's thread).
    pa_stream* m_stream = nullptr;
    pa_time_event* m_timer = nullptr;
    int m_sampleRate = 0;
    QString m_sink;
    bool m_corked = true;
    quint64 m_written = 0; ///< samples written since the stream was made
    std::deque<Pending> m_pending;
    std::deque<float> m_unmetered; ///< written samples the meter has not passed yet
    quint64 m_metered = 0;         ///< the stream position the meter has reached
};

} // namespace quillmark

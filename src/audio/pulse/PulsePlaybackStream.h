#pragma once

#include "audio/PlaybackQueue.h"
#include "audio/PlaybackStream.h"
#include "audio/pulse/PulseContext.h"

#include <deque>

namespace quillmark {

/// A PulseAudio playback stream of 32-bit float mono. It plays what it is given at once (no
/// minimum fill), gives the server at most a couple of seconds ahead of the played position
/// (its buffer is bounded; a reply sent faster than real time would not fit), keeps the rest and
/// writes it as the server plays on, finds the end of each buffer from the played position, and
/// meters the samples as that position passes them. The played position is only ever what the
/// server confirmed: its read index less the sink's latency, as it last answered (asked every
/// 10 ms while anything is queued), or the position where it ran dry; it never runs on by itself,
/// so a server that stops plays nothing here either. A server that leaves a question about the
/// position unanswered for `PulseContext::answerTimeout` while anything is queued counts as gone.
/// A flush replaces the stream, so nothing queued is heard. When the sound server goes away,
/// everything queued is dropped; the stream is made again once the server is back.
class PulsePlaybackStream final : public PlaybackStream {
public:
    static constexpr int targetMilliseconds = 40; ///< the server-side buffer asked for
    static constexpr int leadMilliseconds = 2000; ///< what the server is given at most ahead
    static constexpr pa_usec_t pollInterval = 10 * PA_USEC_PER_MSEC;
    static constexpr size_t meterBlock = 1024;

    explicit PulsePlaybackStream(std::shared_ptr<PulseContext> pulse);
    ~PulsePlaybackStream() override;

    void setCallbacks(Callbacks callbacks) override;
    bool configure(int sampleRate, const QString& sink) override;
    void write(std::vector<float> samples, quint64 id) override;
    void play() override;
    void pause() override;
    void flush() override;

    /// How often the server had to drop data it had no room for, since this object was made.
    /// With the lock held.
    quint64 overflows() const { return m_overflows; }
    /// The position, in samples from the start of the stream, that the server has confirmed as
    /// played. With the lock held.
    quint64 playedPosition() const { return m_played; }

private:
    bool isLive() const;      // with the lock held
    bool create();            // with the lock held
    void destroy();           // with the lock held: drops what is queued
    bool ensureStream();      // with the lock held
    void startPlaying();      // with the lock held
    std::size_t room() const; // with the lock held: the bytes the server may be given now
    void pump();              // with the lock held: hands the server what there is room for
    void arm();               // with the lock held
    void poll();              // on the loop's thread
    void timingAnswered();    // on the loop's thread
    void playedUpTo(quint64 position); // on the loop's thread: the server confirmed it
    void ranDry();                     // on the loop's thread: the server played out all it had
    void broke();                      // on the loop's thread: the stream failed
    void report(const std::vector<quint64>& ids, bool played);
    void connectionBack(); // main thread
    static void onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data);

    std::shared_ptr<PulseContext> m_pulse;
    int m_connectionListener = 0;
    // Everything below is touched with the loop locked (or on the loop's thread).
    Callbacks m_callbacks;
    pa_stream* m_stream = nullptr;
    pa_time_event* m_timer = nullptr;
    bool m_timerArmed = false;
    pa_operation* m_timingQuestion = nullptr; ///< asked, not answered yet
    pa_usec_t m_askedAt = 0;
    int m_sampleRate = 0;
    QString m_sink;
    bool m_paused = true;  ///< what the owner asked for last: pause() or play()
    bool m_corked = true;  ///< what the stream is
    bool m_ranDry = false; ///< the server ran out of data and waits for a trigger
    PlaybackQueue m_queue;
    quint64 m_played = 0;          ///< the position the server confirmed as played
    std::deque<float> m_unmetered; ///< handed-over samples the meter has not passed yet
    quint64 m_metered = 0;         ///< the stream position the meter has reached
    quint64 m_overflows = 0;
};

} // namespace quillmark

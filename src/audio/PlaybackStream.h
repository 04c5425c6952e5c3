#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace quillmark {

/// A playback stream of 32-bit float mono samples. Main thread; the callbacks come on the sound
/// server's thread, or from within the call that caused them.
///
/// Every buffer given to `write` is reported exactly once: `played` once the play position has
/// passed its end, or `dropped` when it will never be played (flushed, the stream made again,
/// or broken because the sound server went away). Played buffers are reported in the order
/// they were written. Only destroying the stream ends it without reports.
class PlaybackStream {
public:
    struct Callbacks {
        std::function<void(quint64 id)> played;
        std::function<void(quint64 id)> dropped;
        /// The root mean square of the next 1024 samples played.
        std::function<void(float rms)> meter;
    };

    virtual ~PlaybackStream() = default;

    /// Replaces the callbacks. Once it returns, the old ones are not running and are not called
    /// again.
    virtual void setCallbacks(Callbacks callbacks) = 0;
    /// (Re)creates the stream at `sampleRate` on `sink` (empty: the server's default), paused and
    /// empty; what was queued is dropped. False when it could not be made.
    virtual bool configure(int sampleRate, const QString& sink) = 0;
    /// Queues `samples` after what is queued, however much that is; `id` comes back through
    /// `played` or `dropped`.
    virtual void write(std::vector<float> samples, quint64 id) = 0;
    /// Plays what is queued and what comes, even when it is less than the stream would wait for.
    virtual void play() = 0;
    /// Stops playing, keeping what is queued.
    virtual void pause() = 0;
    /// Drops everything queued at once, so that none of it is heard; the stream stays
    /// configured, paused.
    virtual void flush() = 0;
};

} // namespace quillmark

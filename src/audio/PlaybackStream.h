#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace quillmark {

/// A playback stream of 32-bit float mono samples. Main thread, except the two callbacks.
class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;

    /// (Re)creates the stream at `sampleRate` on `sink` (empty: the server's default), paused and
    /// empty. False when it could not be made.
    virtual bool configure(int sampleRate, const QString& sink) = 0;
    /// Queues `samples` after what is queued; `id` comes back through `onPlayed` once the play
    /// position has passed their end.
    virtual void write(std::vector<float> samples, quint64 id) = 0;
    /// Plays what is queued and what comes, even when it is less than the stream would wait for.
    virtual void play() = 0;
    /// Stops playing, keeping what is queued.
    virtual void pause() = 0;
    /// Drops everything queued at once, so that none of it is heard; the stream stays
    /// configured, paused.
    virtual void flush() = 0;

    /// A buffer has been played; called on the sound server's thread.
    std::function<void(quint64 id)> onPlayed;
    /// The root mean square of the next 1024 samples played; called on the sound server's
    /// thread.
    std::function<void(float rms)> onMeter;
};

} // namespace quillmark

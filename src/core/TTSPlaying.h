#pragma once

#include <QByteArray>

#include <functional>

namespace quillmark {

/// Streaming playback of the gateway's speech (16-bit mono PCM). Main thread only; `onLevel`
/// is invoked on the main thread.
class TTSPlaying {
public:
    virtual ~TTSPlaying() = default;

    std::function<void(float level)> onLevel;
    /// Called when an utterance whose end was signalled (`endUtterance`) has finished playing;
    /// never after `stopImmediately`. May be called from inside `endUtterance`.
    std::function<void()> onDrained;

    virtual bool isPlaying() const = 0;
    /// Prepares the playback of a new utterance at `sampleRate` samples per second.
    virtual void begin(int sampleRate) = 0;
    /// Plays `audio` after what is already queued.
    virtual void enqueue(const QByteArray& audio) = 0;
    /// No more audio comes for this utterance; playback ends once the queue has played.
    virtual void endUtterance() = 0;
    /// Stops at once and drops everything queued.
    virtual void stopImmediately() = 0;
};

} // namespace quillmark

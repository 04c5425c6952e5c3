#pragma once

#include "audio/AudioCaptureError.h"

#include <QString>

#include <functional>
#include <variant>

namespace quillmark {

/// A record stream from one microphone, in 32-bit float at the device's own rate and channel
/// count. Main thread, except `onAudio`.
class CaptureStream {
public:
    struct Format {
        double sampleRate = 0;
        int channels = 0;
        QString source;       ///< the source actually opened
        bool monitor = false; ///< the source records what a speaker plays
    };
    /// Receives each captured buffer, interleaved, on the sound server's thread. Must not block.
    using AudioHandler = std::function<void(const float* interleaved, qsizetype frames)>;

    virtual ~CaptureStream() = default;

    /// Opens a stream on the source named `source`, not yet delivering; answers its format, or
    /// why it could not open: an `AudioCaptureError` when the sound server said no (an empty or
    /// unknown name is `noInputAvailable`), a `Failure` for anything worth another try once the
    /// server is back (it is gone, or does not answer).
    virtual std::variant<Format, AudioCaptureError, Failure> open(const QString& source) = 0;
    /// Starts delivering the open stream's audio to `onAudio`.
    virtual void start(AudioHandler onAudio) = 0;
    /// Stops the stream; once it returns, `onAudio` is not called any more.
    virtual void close() = 0;
    /// The owner waits for the sound server to come back (true), or no longer does: while it
    /// waits, the server is tried again often, and each try that does not find it is reported
    /// to `onServerStillAway`.
    virtual void setAwaitingServer(bool awaiting) = 0;

    /// Called on the main thread when the sound server's sources or its default source change,
    /// and when the connection to the sound server is lost or back after a loss.
    std::function<void()> onDevicesChanged;
    /// Called on the main thread when the open stream broke (its source went away, say).
    std::function<void()> onStreamFailed;
    /// Called on the main thread when an attempt to reach the sound server again did not find
    /// it.
    std::function<void()> onServerStillAway;
};

} // namespace quillmark

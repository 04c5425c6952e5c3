#pragma once

#include "core/Failure.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace quillmark {

/// Microphone capture. Every member is called on the main thread, and the callbacks are invoked
/// there too.
class AudioCapturing {
public:
    virtual ~AudioCapturing() = default;

    /// One frame of 16 kHz mono signed 16-bit little-endian PCM (3200 bytes).
    std::function<void(const QByteArray& frame)> onFrame;
    /// The input level of the latest captured buffer, 0 to 1.
    std::function<void(float level)> onLevel;
    /// Capture ended by itself (the microphone went away and no other could be opened); called
    /// once `isCapturing` is false, after a last `onLevel(0)`.
    std::function<void(const Failure& failure)> onFailure;

    virtual bool isCapturing() const = 0;
    /// Starts capture; does nothing when already capturing. Returns why it could not start.
    virtual std::optional<Failure> start() = 0;
    /// Stops capture and drops any partial frame; does nothing when not capturing.
    virtual void stop() = 0;
};

} // namespace quillmark

/*
 * Names the reasons the microphone could not start and maps each one to the user-facing Failure
 * message.
 */
#pragma once

#include "core/Failure.h"

namespace quillmark {

/// Why the microphone could not start.
enum class AudioCaptureError {
    microphonePermissionDenied, ///< the sound server refused access
    noInputAvailable,
    formatCreationFailed,
    converterCreationFailed,
};

inline Failure failure(AudioCaptureError error)
{
    switch (error) {
    case AudioCaptureError::microphonePermissionDenied:
        return {QStringLiteral("Microphone access was denied.")};
    case AudioCaptureError::noInputAvailable:
        return {QStringLiteral("No input audio device detected \u2014 plug in a microphone.")};
    case AudioCaptureError::formatCreationFailed:
        return {QStringLiteral("Could not create the capture audio format.")};
    case AudioCaptureError::converterCreationFailed:
        // The converter case falls out of the switch to the final return, which also covers any
        // value outside the enum, so the function always returns a message.
        break;
    }
    return {QStringLiteral("Could not create the audio converter.")};
}

} // namespace quillmark

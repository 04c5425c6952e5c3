#pragma once

#include "core/AudioDevice.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace quillmark {

/// What the core asks of the system's audio devices. Queries answer synchronously and never
/// fail: a failure reads as "none". Main thread.
class AudioDeviceStatus {
public:
    virtual ~AudioDeviceStatus() = default;

    /// The devices the pickers offer on one side, in the sound server's order.
    virtual QList<AudioDevice> devices(AudioScope scope) = 0;
    /// Whether the system has a default audio input device.
    virtual bool hasDefaultInputDevice() = 0;
    /// The output device in use (the chosen one, else the system default), if any.
    virtual std::optional<quint32> currentOutputDeviceId() = 0;
    virtual bool isMuted(quint32 deviceId) = 0;
    /// The output volume from 0 to 1, or nothing when the device has no volume control.
    virtual std::optional<float> volume(quint32 deviceId) = 0;
    /// Unmutes the output in use and raises a near-silent volume so that speech can be heard.
    virtual void ensureCurrentOutputAudible() = 0;
};

} // namespace quillmark

#pragma once

#include "audio/AudioSystem.h"
#include "core/AudioDevice.h"
#include "core/AudioDeviceStatus.h"

#include <QList>

namespace quillmark {

class AppSettings;

/// The audio devices: lists for the pickers, the stored choices mapped to devices, the built-in
/// microphone, and the watch and repair of a muted or silent speaker. Inputs are the sources
/// that do not record a sink; outputs are the sinks. Main thread.
class AudioDevices final : public AudioDeviceStatus {
public:
    /// Volume at or below which the speaker counts as silent, and what it is raised to.
    static constexpr float silentVolume = 0.001f;
    static constexpr float audibleVolume = 0.4f;

    AudioDevices(AudioSystem& system, AppSettings& settings);

    /// The devices with channels, a name and a UID, in the server's order.
    QList<AudioDevice> devices(AudioScope scope) override;
    std::optional<quint32> deviceId(const QString& uid, AudioScope scope);
    /// The first microphone built into the machine.
    std::optional<QString> builtInInputUID();
    /// The UID of the system's default device, if there is one.
    QString defaultDeviceUID(AudioScope scope);
    /// The microphone capture should use, by its source name: the stored one, else the default;
    /// a Bluetooth one is replaced by the built-in microphone when there is one. Empty when there
    /// is no microphone to record: no source, or a default that only records a speaker.
    QString captureSourceName();
    /// The speaker playback should use: the stored one when it exists, else the default.
    QString playbackSinkName();

    bool isBluetooth(const AudioEndpoint& endpoint) const;
    bool isBuiltIn(const AudioEndpoint& endpoint) const;

    // AudioDeviceStatus
    bool hasDefaultInputDevice() override;
    std::optional<quint32> currentOutputDeviceId() override;
    bool isMuted(quint32 deviceId) override;
    std::optional<float> volume(quint32 deviceId) override;
    void ensureCurrentOutputAudible() override;

private:
    std::vector<AudioEndpoint> usable(AudioScope scope);
    std::optional<AudioEndpoint> sink(quint32 index);

    AudioSystem& m_system;
    AppSettings& m_settings;
};

} // namespace quillmark

#pragma once

#include "audio/AudioSystem.h"
#include "audio/pulse/PulseContext.h"

namespace quillmark {

/// The device list and controls of a PulseAudio server, read by introspection.
class PulseAudioSystem final : public AudioSystem {
public:
    explicit PulseAudioSystem(std::shared_ptr<PulseContext> pulse);

    std::vector<AudioEndpoint> sources() override;
    std::vector<AudioEndpoint> sinks() override;
    QString defaultSourceName() override;
    QString defaultSinkName() override;
    void setSinkMute(quint32 index, bool muted) override;
    void setSinkVolume(quint32 index, float volume) override;

private:
    std::shared_ptr<PulseContext> m_pulse;
};

} // namespace quillmark

#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quillmark {

/// One source (microphone side) or sink (speaker side) of the sound server, as read.
struct AudioEndpoint {
    quint32 index = 0;
    QString name;        ///< persistent identifier
    QString description; ///< display name
    int channels = 0;
    bool isMonitor = false; ///< a source that records what a sink plays
    QString bus;            ///< the "device.bus" property, e.g. "pci", "usb", "bluetooth"
    QString formFactor;     ///< the "device.form_factor" property, e.g. "internal"
    bool muted = false;
    std::optional<float> volume; ///< the channel average as a fraction of the normal volume
};

/// The sound server's device list and controls. Reads are synchronous and answer empty on any
/// failure; writes are fire-and-forget. Main thread.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    virtual std::vector<AudioEndpoint> sources() = 0;
    virtual std::vector<AudioEndpoint> sinks() = 0;
    /// The names of the default source and sink; empty when there is none.
    virtual QString defaultSourceName() = 0;
    virtual QString defaultSinkName() = 0;
    virtual void setSinkMute(quint32 index, bool muted) = 0;
    /// Sets every channel to `volume` (a fraction of the normal volume).
    virtual void setSinkVolume(quint32 index, float volume) = 0;
};

} // namespace quillmark

/*
 * Maps the sound server's sources and sinks, filtered down to usable devices, onto the device
 * choices stored in the settings. It picks the capture source and the playback sink, and it
 * unmutes or raises an output that is muted or nearly silent. Every query asks the AudioSystem
 * afresh, so results follow the server's current device list.
 */
#include "audio/AudioDevices.h"

#include "core/AppSettings.h"

namespace quillmark {

AudioDevices::AudioDevices(AudioSystem& system, AppSettings& settings)
    : m_system(system), m_settings(settings)
{
}

std::vector<AudioEndpoint> AudioDevices::usable(AudioScope scope)
{
    std::vector<AudioEndpoint> endpoints =
        scope == AudioScope::input ? m_system.sources() : m_system.sinks();
    // Monitors, endpoints without channels and endpoints without a name or description are
    // dropped, so pickers and lookups never offer them.
    std::erase_if(endpoints, [](const AudioEndpoint& e) {
        return e.isMonitor || e.channels <= 0 || e.name.isEmpty() || e.description.isEmpty();
    });
    return endpoints;
}

QList<AudioDevice> AudioDevices::devices(AudioScope scope)
{
    QList<AudioDevice> list;
    for (const AudioEndpoint& endpoint : usable(scope))
        list.append({endpoint.index, endpoint.name, endpoint.description});
    return list;
}

std::optional<quint32> AudioDevices::deviceId(const QString& uid, AudioScope scope)
{
    // An empty UID counts as no choice and returns without listing the devices.
    if (uid.isEmpty())
        return std::nullopt;
    for (const AudioEndpoint& endpoint : usable(scope)) {
        if (endpoint.name == uid)
            return endpoint.index;
    }
    return std::nullopt;
}

bool AudioDevices::isBluetooth(const AudioEndpoint& endpoint) const
{
    return endpoint.bus == u"bluetooth";
}

bool AudioDevices::isBuiltIn(const AudioEndpoint& endpoint) const
{
    // The machine's own sound hardware sits on its internal buses.
    return endpoint.formFactor == u"internal" || endpoint.bus == u"pci" || endpoint.bus == u"isa" ||
           endpoint.bus == u"platform";
}

std::optional<QString> AudioDevices::builtInInputUID()
{
    for (const AudioEndpoint& endpoint : usable(AudioScope::input)) {
        if (isBuiltIn(endpoint))
            return endpoint.name;
    }
    return std::nullopt;
}

QString AudioDevices::defaultDeviceUID(AudioScope scope)
{
    const QString name =
        scope == AudioScope::input ? m_system.defaultSourceName() : m_system.defaultSinkName();
    // The server's default is returned only when it is a usable device, so a default that is a
    // monitor gives an empty UID.
    for (const AudioEndpoint& endpoint : usable(scope)) {
        if (endpoint.name == name)
            return name;
    }
    return {};
}

QString AudioDevices::captureSourceName()
{
    const std::vector<AudioEndpoint> inputs = usable(AudioScope::input);
    const auto find = [&](const QString& name) -> const AudioEndpoint* {
        for (const AudioEndpoint& endpoint : inputs) {
            if (endpoint.name == name)
                return &endpoint;
        }
        return nullptr;
    };
    const QString stored = m_settings.inputDeviceUID();
    if (!stored.isEmpty() && !find(stored)) {
        // An unplugged choice: the default as it is, without the Bluetooth rule. A default that
        // is no microphone (a speaker's monitor, say) is never recorded.
        const AudioEndpoint* fallback = find(m_system.defaultSourceName());
        return fallback ? fallback->name : QString();
    }
    // With no stored choice the default is used; a stored or default name that is not usable gives
    // an empty name.
    const AudioEndpoint* chosen = find(stored.isEmpty() ? m_system.defaultSourceName() : stored);
    if (!chosen)
        return {};
    // A Bluetooth microphone is swapped for the first built-in one when there is one; a stored
    // Bluetooth headset with an internal PCI microphone present records from the internal one.
    if (isBluetooth(*chosen)) {
        if (const std::optional<QString> builtIn = builtInInputUID())
            return *builtIn;
    }
    return chosen->name;
}

QString AudioDevices::playbackSinkName()
{
    const QString stored = m_settings.outputDeviceUID();
    // The stored UID is returned only when it names a usable sink; otherwise the result is empty.
    return deviceId(stored, AudioScope::output) ? stored : QString();
}

bool AudioDevices::hasDefaultInputDevice()
{
    return !defaultDeviceUID(AudioScope::input).isEmpty();
}

std::optional<quint32> AudioDevices::currentOutputDeviceId()
{
    // The stored output wins when it is usable; otherwise the server's default sink is used, and
    // it must be usable too.
    if (const std::optional<quint32> stored =
            deviceId(m_settings.outputDeviceUID(), AudioScope::output))
        return stored;
    return deviceId(m_system.defaultSinkName(), AudioScope::output);
}

std::optional<AudioEndpoint> AudioDevices::sink(quint32 index)
{
    // The search covers the unfiltered sink list, so a sink that usable() would drop can still be
    // found by its index.
    for (AudioEndpoint& endpoint : m_system.sinks()) {
        if (endpoint.index == index)
            return std::move(endpoint);
    }
    return std::nullopt;
}

bool AudioDevices::isMuted(quint32 deviceId)
{
    const std::optional<AudioEndpoint> endpoint = sink(deviceId);
    return endpoint && endpoint->muted;
}

std::optional<float> AudioDevices::volume(quint32 deviceId)
{
    const std::optional<AudioEndpoint> endpoint = sink(deviceId);
    return endpoint ? endpoint->volume : std::nullopt;
}

void AudioDevices::ensureCurrentOutputAudible()
{
    const std::optional<quint32> id = currentOutputDeviceId();
    if (!id)
        return;
    const std::optional<AudioEndpoint> endpoint = sink(*id);
    if (!endpoint)
        return;
    // Unmuting and raising the volume are separate steps, so a muted sink at zero volume gets
    // both.
    if (endpoint->muted)
        m_system.setSinkMute(*id, false);
    // An unknown volume is left alone, and a volume at or below 0.001 is raised to 0.4: 0.0005
    // becomes 0.4, while 0.002 stays as it is.
    if (endpoint->volume && *endpoint->volume <= silentVolume)
        m_system.setSinkVolume(*id, audibleVolume);
}

} // namespace quillmark

/*
 * Serves AudioSystem through a shared PulseAudio context. Each read locks the context, answers
 * empty when it is not ready, issues an introspection request and blocks in await until the
 * callback signals, gathering results into a request struct on the caller's stack. Writes start
 * the operation and release its reference without waiting. setSinkVolume reads the sink list first
 * to learn the channel count.
 */
#include "audio/pulse/PulseAudioSystem.h"

namespace quillmark {

namespace {

// Carries the context so the capture-less callback can signal the waiting caller.
struct ListRequest {
    const PulseContext* pulse;
    std::vector<AudioEndpoint> endpoints;
};

QString property(const pa_proplist* properties, const char* key)
{
    const char* value = pa_proplist_gets(properties, key);
    return value ? QString::fromUtf8(value) : QString();
}

template <typename Info> AudioEndpoint endpointFrom(const Info& info)
{
    AudioEndpoint endpoint;
    endpoint.index = info.index;
    endpoint.name = QString::fromUtf8(info.name ? info.name : "");
    endpoint.description = QString::fromUtf8(info.description ? info.description : "");
    endpoint.channels = info.sample_spec.channels;
    endpoint.bus = property(info.proplist, PA_PROP_DEVICE_BUS);
    endpoint.formFactor = property(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    endpoint.muted = info.mute != 0;
    // The volume is the channel average relative to PA_VOLUME_NORM, capped at 1, so a sink boosted
    // to 150% reads 1.0. With no channels the volume stays unset.
    if (info.volume.channels > 0)
        endpoint.volume =
            std::min(1.0f, float(pa_cvolume_avg(&info.volume)) / float(PA_VOLUME_NORM));
    return endpoint;
}

struct ServerRequest {
    const PulseContext* pulse;
    QString defaultSource;
    QString defaultSink;
};

ServerRequest serverInfo(PulseContext& pulse)
{
    ServerRequest request{&pulse, {}, {}};
    PulseContext::Lock lock(pulse);
    if (!pulse.isReady())
        return request;
    // The callback signals whether or not info arrived, so a failed reply leaves both names empty.
    pulse.await(pa_context_get_server_info(
        pulse.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* r = static_cast<ServerRequest*>(data);
            if (info) {
                r->defaultSource =
                    QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
                r->defaultSink =
                    QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            }
            r->pulse->signal();
        },
        &request));
    return request;
}

} // namespace

PulseAudioSystem::PulseAudioSystem(std::shared_ptr<PulseContext> pulse) : m_pulse(std::move(pulse))
{
}

std::vector<AudioEndpoint> PulseAudioSystem::sources()
{
    ListRequest request{m_pulse.get(), {}};
    PulseContext::Lock lock(*m_pulse);
    if (!m_pulse->isReady())
        return {};
    m_pulse->await(pa_context_get_source_info_list(
        m_pulse->context(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* r = static_cast<ListRequest*>(data);
            // The list callback runs once per source, then once more with eol nonzero or no info.
            // Only that last call signals, so await returns after the whole list.
            if (eol == 0 && info) {
                AudioEndpoint endpoint = endpointFrom(*info);
                // A source is a monitor when monitor_of_sink names a sink.
                endpoint.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                r->endpoints.push_back(std::move(endpoint));
            } else {
                r->pulse->signal();
            }
        },
        &request));
    return request.endpoints;
}

std::vector<AudioEndpoint> PulseAudioSystem::sinks()
{
    ListRequest request{m_pulse.get(), {}};
    PulseContext::Lock lock(*m_pulse);
    if (!m_pulse->isReady())
        return {};
    m_pulse->await(pa_context_get_sink_info_list(
        m_pulse->context(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* r = static_cast<ListRequest*>(data);
            if (eol == 0 && info)
                r->endpoints.push_back(endpointFrom(*info));
            else
                r->pulse->signal();
        },
        &request));
    return request.endpoints;
}

QString PulseAudioSystem::defaultSourceName()
{
    return serverInfo(*m_pulse).defaultSource;
}

QString PulseAudioSystem::defaultSinkName()
{
    return serverInfo(*m_pulse).defaultSink;
}

void PulseAudioSystem::setSinkMute(quint32 index, bool muted)
{
    PulseContext::Lock lock(*m_pulse);
    if (!m_pulse->isReady())
        return;
    // The reply is not waited for: the operation's reference is dropped at once, and a null
    // operation is skipped.
    if (pa_operation* operation =
            pa_context_set_sink_mute_by_index(m_pulse->context(), index, muted, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulseAudioSystem::setSinkVolume(quint32 index, float volume)
{
    int channels = 0;
    // The list is read before this method takes the lock; sinks() takes and releases its own lock.
    for (const AudioEndpoint& sink : sinks()) {
        if (sink.index == index)
            channels = sink.channels;
    }
    // An unknown index, or a failed read, leaves channels at 0, and nothing is set.
    if (channels <= 0)
        return;
    pa_cvolume levels;
    // The volume is clamped to 0..1 and then scaled, so 0.5 puts every channel at half of
    // PA_VOLUME_NORM.
    pa_cvolume_set(&levels, unsigned(channels),
                   pa_volume_t(std::clamp(volume, 0.0f, 1.0f) * float(PA_VOLUME_NORM)));
    PulseContext::Lock lock(*m_pulse);
    if (!m_pulse->isReady())
        return;
    if (pa_operation* operation = pa_context_set_sink_volume_by_index(m_pulse->context(), index,
                                                                      &levels, nullptr, nullptr))
        pa_operation_unref(operation);
}

} // namespace quillmark

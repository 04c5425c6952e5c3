#include "audio/pulse/PulsePlaybackStream.h"

#include <cmath>
#include <pulse/rtclock.h>

namespace quillmark {

PulsePlaybackStream::PulsePlaybackStream(std::shared_ptr<PulseContext> pulse)
    : m_pulse(std::move(pulse))
{
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    PulseContext::Lock lock(*m_pulse);
    destroy();
}

bool PulsePlaybackStream::configure(int sampleRate, const QString& sink)
{
    PulseContext::Lock lock(*m_pulse);
    destroy();
    m_sampleRate = sampleRate;
    m_sink = sink;
    return create();
}

bool PulsePlaybackStream::create()
{
    if (m_sampleRate <= 0 || !m_pulse->isReady())
        return false;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(m_sampleRate), 1};
    m_stream = pa_stream_new(m_pulse->context(), "Quillmark speech", &spec, nullptr);
    if (!m_stream)
        return false;
    pa_stream_set_state_callback(
        m_stream, [](pa_stream*, void* data) { static_cast<PulseContext*>(data)->signal(); },
        m_pulse.get());
    // Once the server has run out of data, everything written has left for the sink: the play
    // position stops short of the end by the sink's latency, so it would never pass it.
    pa_stream_set_underflow_callback(
        m_stream,
        [](pa_stream*, void* data) { static_cast<PulsePlaybackStream*>(data)->drained(); }, this);

    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(targetMilliseconds * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    const QByteArray sink = m_sink.toUtf8();
    if (pa_stream_connect_playback(m_stream, sink.isEmpty() ? nullptr : sink.constData(),
                                   &attributes, flags, nullptr, nullptr) < 0) {
        destroy();
        return false;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state)) {
            destroy();
            return false;
        }
        pa_threaded_mainloop_wait(m_pulse->loop());
    }
    m_corked = true;
    m_timer = pa_context_rttime_new(m_pulse->context(), PA_USEC_INVALID, &onTimer, this);
    return true;
}

void PulsePlaybackStream::destroy()
{
    if (m_timer) {
        pa_threaded_mainloop_get_api(m_pulse->loop())->time_free(m_timer);
        m_timer = nullptr;
    }
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    m_written = 0;
    m_metered = 0;
    m_pending.clear();
    m_unmetered.clear();
}

void PulsePlaybackStream::write(std::vector<float> samples, quint64 id)
{
    PulseContext::Lock lock(*m_pulse);
    if (!m_stream || samples.empty())
        return;
    if (pa_stream_write(m_stream, samples.data(), samples.size() * sizeof(float), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0)
        return;
    m_written += samples.size();
    m_pending.push_back({m_written, id});
    m_unmetered.insert(m_unmetered.end(), samples.begin(), samples.end());
    arm();
}

void PulsePlaybackStream::play()
{
    PulseContext::Lock lock(*m_pulse);
    if (!m_stream)
        return;
    if (m_corked) {
        m_corked = false;
        if (pa_operation* operation = pa_stream_cork(m_stream, 0, nullptr, nullptr))
            pa_operation_unref(operation);
    }
    // Start at once, however little is queued: speech is played as it comes.
    if (pa_operation* operation = pa_stream_trigger(m_stream, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulsePlaybackStream::pause()
{
    PulseContext::Lock lock(*m_pulse);
    if (!m_stream || m_corked)
        return;
    m_corked = true;
    if (pa_operation* operation = pa_stream_cork(m_stream, 1, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulsePlaybackStream::flush()
{
    // A new stream is silent at once: the old one leaves the server with everything it held.
    PulseContext::Lock lock(*m_pulse);
    destroy();
    create();
}

void PulsePlaybackStream::arm()
{
    if (m_timer)
        pa_context_rttime_restart(m_pulse->context(), m_timer, pa_rtclock_now() + pollInterval);
}

void PulsePlaybackStream::onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                  void* data)
{
    static_cast<PulsePlaybackStream*>(data)->poll();
}

void PulsePlaybackStream::drained()
{
    while (!m_pending.empty()) {
        const quint64 id = m_pending.front().id;
        m_pending.pop_front();
        if (onPlayed)
            onPlayed(id);
    }
}

void PulsePlaybackStream::poll()
{
    pa_usec_t time = 0;
    if (m_stream && pa_stream_get_time(m_stream, &time) == 0) {
        const auto position = quint64(double(time) * m_sampleRate / double(PA_USEC_PER_SEC));
        while (!m_pending.empty() && m_pending.front().endSample <= position) {
            const quint64 id = m_pending.front().id;
            m_pending.pop_front();
            if (onPlayed)
                onPlayed(id);
        }
        while (m_metered + meterBlock <= position && m_unmetered.size() >= meterBlock) {
            float sum = 0;
            for (size_t i = 0; i < meterBlock; ++i)
                sum += m_unmetered[i] * m_unmetered[i];
            m_unmetered.erase(m_unmetered.begin(), m_unmetered.begin() + meterBlock);
            m_metered += meterBlock;
            if (onMeter)
                onMeter(std::sqrt(sum / float(meterBlock)));
        }
    }
    if (!m_pending.empty())
        arm();
}

} // namespace quillmark

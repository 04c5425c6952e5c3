#include "audio/pulse/PulsePlaybackStream.h"

#include <cmath>
#include <pulse/rtclock.h>

namespace quillmark {

namespace {

PulsePlaybackStream* self(void* data)
{
    return static_cast<PulsePlaybackStream*>(data);
}

} // namespace

PulsePlaybackStream::PulsePlaybackStream(std::shared_ptr<PulseContext> pulse)
    : m_pulse(std::move(pulse))
{
    m_connectionListener = m_pulse->addConnectionListener([this](auto event) {
        if (event == PulseContext::ConnectionEvent::back)
            connectionBack();
    });
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    m_pulse->removeConnectionListener(m_connectionListener);
    PulseContext::Lock lock(*m_pulse);
    m_callbacks = {};
    destroy();
}

void PulsePlaybackStream::setCallbacks(Callbacks callbacks)
{
    // The callbacks run on the loop's thread with the lock held: once the lock is ours, none is
    // running, and none sees the old ones again.
    PulseContext::Lock lock(*m_pulse);
    m_callbacks = std::move(callbacks);
}

bool PulsePlaybackStream::configure(int sampleRate, const QString& sink)
{
    PulseContext::Lock lock(*m_pulse);
    destroy();
    m_sampleRate = sampleRate;
    m_sink = sink;
    m_paused = true;
    return create();
}

bool PulsePlaybackStream::isLive() const
{
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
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
        m_stream,
        [](pa_stream* stream, void* data) {
            self(data)->m_pulse->signal();
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                self(data)->broke();
        },
        this);
    pa_stream_set_write_callback(
        m_stream, [](pa_stream*, size_t, void* data) { self(data)->pump(); }, this);
    pa_stream_set_underflow_callback(
        m_stream, [](pa_stream*, void* data) { self(data)->ranDry(); }, this);
    pa_stream_set_overflow_callback(
        m_stream, [](pa_stream*, void* data) { ++self(data)->m_overflows; }, this);

    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(targetMilliseconds * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    // No interpolated clock: the played position is what the server answered, asked by poll().
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    const QByteArray sink = m_sink.toUtf8();
    if (pa_stream_connect_playback(m_stream, sink.isEmpty() ? nullptr : sink.constData(),
                                   &attributes, flags, nullptr, nullptr) < 0) {
        destroy();
        return false;
    }
    m_pulse->waitUntil([this] { return pa_stream_get_state(m_stream) != PA_STREAM_CREATING; });
    if (!isLive()) {
        destroy();
        return false;
    }
    m_corked = true;
    m_ranDry = false;
    m_timer = pa_context_rttime_new(m_pulse->context(), PA_USEC_INVALID, &onTimer, this);
    return true;
}

void PulsePlaybackStream::destroy()
{
    if (m_timer) {
        pa_threaded_mainloop_get_api(m_pulse->loop())->time_free(m_timer);
        m_timer = nullptr;
        m_timerArmed = false;
    }
    if (m_timingQuestion) {
        pa_operation_cancel(m_timingQuestion);
        pa_operation_unref(m_timingQuestion);
        m_timingQuestion = nullptr;
    }
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    report(m_queue.dropAll(), false);
    m_played = 0;
    m_unmetered.clear();
    m_metered = 0;
    m_corked = true;
    m_ranDry = false;
}

bool PulsePlaybackStream::ensureStream()
{
    if (isLive())
        return true;
    // The stream broke with the connection, or could not be made when the server was away.
    if (m_sampleRate <= 0 || !m_pulse->isReady())
        return false;
    destroy();
    if (!create())
        return false;
    if (!m_paused)
        startPlaying();
    return true;
}

void PulsePlaybackStream::write(std::vector<float> samples, quint64 id)
{
    PulseContext::Lock lock(*m_pulse);
    if (!ensureStream()) {
        report({id}, false);
        return;
    }
    m_queue.append(std::move(samples), id);
    pump();
    arm();
}

std::size_t PulsePlaybackStream::room() const
{
    // What the server asks for keeps its buffer at the low latency target; beyond that it is
    // given up to `leadMilliseconds` ahead of the played position, so that a busy machine that
    // gets to the next write late does not make a gap in the speech. A server that stops
    // answering is given no more than that.
    std::size_t room = pa_stream_writable_size(m_stream);
    if (room == size_t(-1))
        return 0;
    const quint64 handedOver = m_queue.handedOverPosition();
    const quint64 ahead = handedOver - std::min(m_played, handedOver);
    const auto lead = quint64(m_sampleRate) * leadMilliseconds / 1000;
    if (ahead < lead)
        room = std::max(room, std::size_t(lead - ahead) * sizeof(float));
    return room;
}

void PulsePlaybackStream::pump()
{
    if (!isLive())
        return;
    bool wrote = false;
    for (std::size_t room = this->room(); room >= sizeof(float);) {
        const std::span<const float> samples = m_queue.next(room / sizeof(float));
        if (samples.empty())
            break;
        if (pa_stream_write(m_stream, samples.data(), samples.size_bytes(), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            break;
        m_unmetered.insert(m_unmetered.end(), samples.begin(), samples.end());
        m_queue.handedOver(samples.size());
        room -= samples.size_bytes();
        wrote = true;
    }
    if (wrote && m_ranDry && !m_paused) {
        // After running dry the server waits for a full buffer; speech plays as it comes.
        m_ranDry = false;
        if (pa_operation* operation = pa_stream_trigger(m_stream, nullptr, nullptr))
            pa_operation_unref(operation);
    }
}

void PulsePlaybackStream::play()
{
    PulseContext::Lock lock(*m_pulse);
    m_paused = false;
    if (ensureStream())
        startPlaying();
}

void PulsePlaybackStream::startPlaying()
{
    if (m_corked) {
        m_corked = false;
        if (pa_operation* operation = pa_stream_cork(m_stream, 0, nullptr, nullptr))
            pa_operation_unref(operation);
    }
    // Start at once, however little is queued: speech is played as it comes.
    m_ranDry = false;
    if (pa_operation* operation = pa_stream_trigger(m_stream, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulsePlaybackStream::pause()
{
    PulseContext::Lock lock(*m_pulse);
    m_paused = true;
    if (!isLive() || m_corked)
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
    m_paused = true;
    create();
}

void PulsePlaybackStream::arm()
{
    // A poll already due stays due: writes that come more often than polls must not put it off.
    if (!m_timer || m_timerArmed)
        return;
    m_timerArmed = true;
    pa_context_rttime_restart(m_pulse->context(), m_timer, pa_rtclock_now() + pollInterval);
}

void PulsePlaybackStream::onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                  void* data)
{
    self(data)->m_timerArmed = false;
    self(data)->poll();
}

void PulsePlaybackStream::report(const std::vector<quint64>& ids, bool played)
{
    const auto& callback = played ? m_callbacks.played : m_callbacks.dropped;
    if (!callback)
        return;
    for (const quint64 id : ids)
        callback(id);
}

void PulsePlaybackStream::ranDry()
{
    // Everything up to where the server ran out has left for the sink; the read position less
    // the sink's latency stops short of it, so it would never pass it. Nothing beyond that point
    // has been played, whatever is still waiting here.
    m_ranDry = true;
    const int64_t index = pa_stream_get_underflow_index(m_stream);
    if (index >= 0)
        playedUpTo(quint64(index) / sizeof(float));
    pump();
}

void PulsePlaybackStream::broke()
{
    report(m_queue.dropAll(), false);
    m_played = 0;
    m_unmetered.clear();
    m_metered = 0;
}

void PulsePlaybackStream::poll()
{
    if (!isLive() || m_queue.isEmpty())
        return;
    const pa_usec_t now = pa_rtclock_now();
    if (!m_timingQuestion) {
        m_timingQuestion = pa_stream_update_timing_info(
            m_stream, [](pa_stream*, int, void* data) { self(data)->timingAnswered(); }, this);
        m_askedAt = now;
    } else if (now - m_askedAt >=
               pa_usec_t(PulseContext::answerTimeout.count()) * PA_USEC_PER_MSEC) {
        // The server has stopped (or hangs) with speech queued: whatever it was given is not
        // being played. The connection counts as lost, which drops it all, and is made again.
        m_pulse->treatAsLost();
        return;
    }
    arm();
}

void PulsePlaybackStream::timingAnswered()
{
    pa_operation_unref(m_timingQuestion);
    m_timingQuestion = nullptr;
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    // After a cork or a trigger the read index is unknown until a later answer.
    if (!timing || timing->read_index_corrupt || timing->read_index < 0)
        return;
    const quint64 read = quint64(timing->read_index) / sizeof(float);
    const auto latency =
        quint64(double(timing->sink_usec) * m_sampleRate / double(PA_USEC_PER_SEC));
    playedUpTo(read - std::min(read, latency));
    pump();
}

void PulsePlaybackStream::playedUpTo(quint64 position)
{
    m_played = std::max(m_played, position);
    report(m_queue.playedBy(m_played), true);
    while (m_metered + meterBlock <= m_played && m_unmetered.size() >= meterBlock) {
        float sum = 0;
        for (size_t i = 0; i < meterBlock; ++i)
            sum += m_unmetered[i] * m_unmetered[i];
        m_unmetered.erase(m_unmetered.begin(), m_unmetered.begin() + meterBlock);
        m_metered += meterBlock;
        if (m_callbacks.meter)
            m_callbacks.meter(std::sqrt(sum / float(meterBlock)));
    }
}

void PulsePlaybackStream::connectionBack()
{
    // A lost connection broke the stream, which dropped what it held; now that the server is
    // back, the stream is made again as it was, so that speech goes on playing.
    PulseContext::Lock lock(*m_pulse);
    if (m_sampleRate > 0)
        ensureStream();
}

} // namespace quillmark

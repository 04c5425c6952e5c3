/*
 * Opens a PulseAudio record stream on a named source, in that source's own rate and channel map
 * but as little-endian 32-bit float, and passes each captured fragment to the owner's audio
 * handler on the loop's thread. open() asks the server for the source's format, then waits for the
 * new stream to leave the creating state, both through the shared PulseContext with its loop
 * locked. start() uncorks the stream and close() takes it down. Subscription events and late
 * stream failures are posted to the main thread through the scheduler. Connection events,
 * delivered by the context on the main thread, call the owner's callbacks directly.
 */
#include "audio/pulse/PulseCaptureStream.h"

#include <QPointer>

namespace quillmark {

PulseCaptureStream::PulseCaptureStream(std::shared_ptr<PulseContext> pulse, Scheduler& scheduler,
                                       QObject* parent)
    : QObject(parent), m_pulse(std::move(pulse)), m_scheduler(scheduler)
{
    // Device events arrive on the loop's thread; the owner hears of them on the main thread.
    m_listener = m_pulse->addListener([self = QPointer<PulseCaptureStream>(this),
                                       &scheduler](pa_subscription_event_type_t type, uint32_t) {
        // The context's subscription also carries sink events, which a capture stream ignores.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility != PA_SUBSCRIPTION_EVENT_SOURCE && facility != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        // The QPointer lets the posted task find out, on the main thread, whether this stream was
        // destroyed after the event was queued.
        scheduler.post([self] {
            if (self && self->onDevicesChanged)
                self->onDevicesChanged();
        });
    });
    // A raw this is enough here: the destructor removes this listener before the object goes away.
    m_connectionListener = m_pulse->addConnectionListener([this](auto event) {
        // A lost connection takes every source with it; with a new one, whatever was recorded
        // has to be opened again.
        if (event == PulseContext::ConnectionEvent::stillAway) {
            if (onServerStillAway)
                onServerStillAway();
        } else if (onDevicesChanged) {
            onDevicesChanged();
        }
    });
}

PulseCaptureStream::~PulseCaptureStream()
{
    close();
    // This hands back any count this stream still holds in the context's waiter tally, so
    // reconnection is no longer hurried on its account.
    setAwaitingServer(false);
    m_pulse->removeListener(m_listener);
    m_pulse->removeConnectionListener(m_connectionListener);
}

std::variant<CaptureStream::Format, AudioCaptureError, Failure>
PulseCaptureStream::open(const QString& source)
{
    close();
    // The lock is held for all of open(); await and waitUntil let go of it only while they sleep.
    PulseContext::Lock lock(*m_pulse);
    if (!m_pulse->isReady())
        return serverGone();
    if (source.isEmpty())
        return AudioCaptureError::noInputAvailable;

    // The source's own format decides the stream's rate and channels.
    struct Request {
        const PulseContext* pulse;
        bool found = false;
        pa_sample_spec spec{};
        pa_channel_map map{};
        QString name;
        bool monitor = false;
    } request{m_pulse.get(), false, {}, {}, {}, false};
    const auto infoCallback = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* r = static_cast<Request*>(data);
        // The callback runs with eol 0 for the match. A later call with eol nonzero or no info,
        // meaning the end of the list or an error, is the one that wakes the waiter.
        if (eol == 0 && info) {
            r->found = true;
            r->spec = info->sample_spec;
            r->map = info->channel_map;
            r->name = QString::fromUtf8(info->name);
            r->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        } else {
            r->pulse->signal();
        }
    };
    const QByteArray sourceName = source.toUtf8();
    m_pulse->await(pa_context_get_source_info_by_name(m_pulse->context(), sourceName.constData(),
                                                      infoCallback, &request));
    if (!m_pulse->isReady())
        return serverGone();
    // An unknown source and one that reports zero rate or zero channels both count as no input.
    if (!request.found || request.spec.rate == 0 || request.spec.channels == 0)
        return AudioCaptureError::noInputAvailable;

    // Only the sample format is replaced. For example, a 48000 Hz stereo s16le source gives a
    // 48000 Hz two-channel float stream.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, request.spec.rate, request.spec.channels};
    m_stream = pa_stream_new(m_pulse->context(), "Quillmark microphone", &spec, &request.map);
    if (!m_stream)
        return AudioCaptureError::formatCreationFailed;
    // onRead uses this to turn bytes into frames.
    m_channels = spec.channels;
    pa_stream_set_state_callback(m_stream, &PulseCaptureStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseCaptureStream::onRead, this);

    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    // For 48000 Hz stereo float, 20 ms is 960 frames of 8 bytes, so 7680 bytes. The values of
    // uint32_t(-1) leave those fields to the server.
    attributes.fragsize =
        uint32_t(pa_usec_to_bytes(fragmentMilliseconds * PA_USEC_PER_MSEC, &spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    // Corked, nothing is delivered before start(). With DONT_MOVE, a removed source ends the
    // stream instead of moving it, and onState then reports that.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, request.name.toUtf8().constData(), &attributes, flags) <
        0) {
        const Failure failure{m_pulse->lastError()};
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        return failure;
    }
    // waitUntil gives up after the answer timeout and treats the connection as lost, which the
    // gone check below then sees.
    m_pulse->waitUntil([this] { return pa_stream_get_state(m_stream) != PA_STREAM_CREATING; });
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        // The error and readiness are read before teardown. A lost server wins over a denied
        // permission.
        const bool denied = pa_context_errno(m_pulse->context()) == PA_ERR_ACCESS;
        const bool gone = !m_pulse->isReady();
        const Failure failure{m_pulse->lastError()};
        // The callbacks are cleared first, so the disconnect's state change reaches no callback.
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        if (gone)
            return serverGone();
        if (denied)
            return AudioCaptureError::microphonePermissionDenied;
        return failure;
    }
    // m_ready is set only here, so a failure while opening is never reported through
    // onStreamFailed.
    m_ready = true;
    return Format{double(spec.rate), int(spec.channels), request.name, request.monitor};
}

Failure PulseCaptureStream::serverGone()
{
    return Failure{QStringLiteral("No sound server is running.")};
}

void PulseCaptureStream::start(AudioHandler onAudio)
{
    PulseContext::Lock lock(*m_pulse);
    if (!m_stream)
        return;
    // The handler is set with the lock held, so onRead never sees a half-assigned one.
    m_onAudio = std::move(onAudio);
    m_pulse->await(pa_stream_cork(
        m_stream, 0,
        [](pa_stream*, int, void* data) {
            static_cast<PulseCaptureStream*>(data)->m_pulse->signal();
        },
        this));
}

void PulseCaptureStream::close()
{
    PulseContext::Lock lock(*m_pulse);
    // The handler and m_ready are cleared even when there is no stream, which also resets things
    // after a failed open.
    m_onAudio = nullptr;
    m_ready = false;
    if (!m_stream)
        return;
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseCaptureStream::setAwaitingServer(bool awaiting)
{
    // Only a change moves the context's waiter count, so repeated calls with the same value do not
    // pile up.
    if (awaiting != m_awaitingServer) {
        m_awaitingServer = awaiting;
        m_pulse->setWaiting(awaiting);
    }
}

void PulseCaptureStream::onRead(pa_stream* stream, size_t, void* data)
{
    auto* self = static_cast<PulseCaptureStream*>(data);
    const void* samples = nullptr;
    size_t bytes = 0;
    // This drains everything readable in one callback. A peek error or an empty peek leaves the
    // rest for a later call.
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &samples, &bytes) < 0 || bytes == 0)
            return;
        // A hole (no data, only a length) carries nothing to convert.
        if (samples && self->m_onAudio) {
            // Bytes become frames: 7680 bytes of stereo float are 7680 / (4 × 2) = 960 frames.
            const qsizetype frames = qsizetype(bytes / (sizeof(float) * size_t(self->m_channels)));
            self->m_onAudio(static_cast<const float*>(samples), frames);
        }
        // A hole must be dropped as well, or the same peek would come back forever.
        pa_stream_drop(stream);
    }
}

void PulseCaptureStream::onState(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseCaptureStream*>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // This wakes the waitUntil in open(), which is waiting for the state to leave creating.
    self->m_pulse->signal();
    // The report is made only between a successful open and close, because close clears m_ready
    // first.
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->m_ready) {
        // The source went away under the stream.
        self->m_scheduler.post([self = QPointer<PulseCaptureStream>(self)] {
            if (self && self->onStreamFailed)
                self->onStreamFailed();
        });
    }
}

} // namespace quillmark

#include "audio/pulse/PulseContext.h"

#include <QDeadlineTimer>

namespace quillmark {

std::shared_ptr<PulseContext> PulseContext::connect(const QString& clientName, QString& error)
{
    std::shared_ptr<PulseContext> pulse(new PulseContext);
    pulse->m_loop = pa_threaded_mainloop_new();
    if (!pulse->m_loop) {
        error = QStringLiteral("could not create the PulseAudio main loop");
        return nullptr;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(pulse->m_loop);
    pulse->m_context = pa_context_new(api, clientName.toUtf8().constData());
    if (!pulse->m_context) {
        error = QStringLiteral("could not create a PulseAudio context");
        return nullptr;
    }
    PulseContext* raw = pulse.get();
    pa_context_set_state_callback(
        pulse->m_context,
        [](pa_context*, void* data) { static_cast<PulseContext*>(data)->signal(); }, raw);
    pa_context_set_subscribe_callback(
        pulse->m_context,
        [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
            for (const auto& [key, listener] : static_cast<PulseContext*>(data)->m_listeners)
                listener(type, index);
        },
        raw);

    Lock lock(*pulse);
    if (pa_threaded_mainloop_start(pulse->m_loop) < 0 ||
        pa_context_connect(pulse->m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        error = QStringLiteral("cannot connect to the sound server: %1").arg(pulse->lastError());
        return nullptr;
    }
    const QDeadlineTimer deadline(5000);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(pulse->m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || deadline.hasExpired()) {
            error =
                QStringLiteral("cannot connect to the sound server: %1").arg(pulse->lastError());
            return nullptr;
        }
        pa_threaded_mainloop_wait(pulse->m_loop);
    }
    const auto mask = pa_subscription_mask_t(
        PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    if (pa_operation* subscribe = pa_context_subscribe(pulse->m_context, mask, nullptr, nullptr))
        pa_operation_unref(subscribe);
    return pulse;
}

PulseContext::~PulseContext()
{
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

int PulseContext::addListener(EventListener listener)
{
    Lock lock(*this);
    m_listeners.emplace_back(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void PulseContext::removeListener(int key)
{
    Lock lock(*this);
    std::erase_if(m_listeners, [key](const auto& entry) { return entry.first == key; });
}

bool PulseContext::await(pa_operation* operation) const
{
    if (!operation)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && isReady())
        pa_threaded_mainloop_wait(m_loop);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

bool PulseContext::isReady() const
{
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

QString PulseContext::lastError() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

} // namespace quillmark

/*
 * Owns a PulseAudio threaded main loop and the one current context on it, makes a fresh context
 * for each connection attempt, and turns context state changes into connection events on the main
 * thread. make() starts the loop and connects, waiting with the lock held. On failure it either
 * gives up or hands over to the Reconnector, whose attempts call startAttempt and abandonAttempt.
 * stateChanged runs on the loop's thread and posts connectionBack, connectionLost or a failed
 * attempt through the scheduler, guarded by a weak pointer. The blocking helpers sleep on the
 * loop's condition until a callback calls signal or a real-time deadline passes.
 */
#include "audio/pulse/PulseContext.h"

#include <pulse/rtclock.h>

namespace quillmark {

namespace {

// A subscription belongs to a context, so it is made again on every new connection.
constexpr pa_subscription_mask_t subscriptionMask = pa_subscription_mask_t(
    PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);

} // namespace

PulseContext::PulseContext(Scheduler& scheduler, QString clientName, QString server)
    : m_scheduler(scheduler), m_clientName(std::move(clientName)), m_server(std::move(server))
{
}

std::shared_ptr<PulseContext> PulseContext::connect(const QString& clientName, Scheduler& scheduler,
                                                    QString& error, const QString& server)
{
    return make(clientName, scheduler, error, server, false);
}

std::shared_ptr<PulseContext> PulseContext::connectOrKeepTrying(const QString& clientName,
                                                                Scheduler& scheduler,
                                                                QString& error,
                                                                const QString& server)
{
    return make(clientName, scheduler, error, server, true);
}

std::shared_ptr<PulseContext> PulseContext::make(const QString& clientName, Scheduler& scheduler,
                                                 QString& error, const QString& server,
                                                 bool keepTrying)
{
    // The constructor is private, so make_shared cannot reach it. A shared_ptr is still needed for
    // weak_from_this in stateChanged.
    std::shared_ptr<PulseContext> pulse(new PulseContext(scheduler, clientName, server));
    // Raw pointers in the Reconnector callbacks are bounded by ownership: the destructor resets
    // the Reconnector before anything else.
    PulseContext* raw = pulse.get();
    pulse->m_reconnector = std::make_unique<Reconnector>(
        scheduler, [raw] { raw->startAttempt(); }, [raw] { raw->abandonAttempt(); });
    pulse->m_reconnector->onAttemptFailed = [raw] {
        raw->notifyConnection(ConnectionEvent::stillAway);
    };
    pulse->m_loop = pa_threaded_mainloop_new();
    if (!pulse->m_loop || pa_threaded_mainloop_start(pulse->m_loop) < 0) {
        error = QStringLiteral("could not start the PulseAudio main loop");
        return nullptr;
    }

    bool silent = false;
    {
        Lock lock(*pulse);
        if (pulse->makeContext()) {
            // This waits until the context is ready or has failed, for at most connectTimeout.
            pulse->waitFor(connectTimeout, [raw] {
                const pa_context_state_t state = pa_context_get_state(raw->m_context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            });
        }
        // The subscription's result is not waited for; it has no callback.
        if (pulse->isReady()) {
            if (pa_operation* subscribe =
                    pa_context_subscribe(pulse->m_context, subscriptionMask, nullptr, nullptr))
                pa_operation_unref(subscribe);
            return pulse;
        }
        // A context still in a good state after the timeout is one the server never answered. Its
        // error reads "it does not answer" instead of the library's error text.
        silent = pulse->m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(pulse->m_context));
        error = QStringLiteral("cannot connect to the sound server: %1")
                    .arg(silent ? QStringLiteral("it does not answer") : pulse->lastError());
    }
    if (silent)
        pulse->abandonAttempt();
    if (!keepTrying)
        return nullptr;
    // Background retries start as after a loss, but no lost event is sent.
    pulse->m_reconnector->lost();
    return pulse;
}

PulseContext::~PulseContext()
{
    // The Reconnector goes first so that no attempt starts during teardown. The loop stops before
    // the context is dropped, so no loop callback runs alongside.
    m_reconnector.reset();
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    dropContext();
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

bool PulseContext::makeContext()
{
    // The new context is made before the old one is dropped, so a failure here leaves the old one
    // in place.
    pa_context* context =
        pa_context_new(pa_threaded_mainloop_get_api(m_loop), m_clientName.toUtf8().constData());
    if (!context)
        return false;
    dropContext();
    m_context = context;
    // Both flags belong to one context and start over with each new one.
    m_wasReady = false;
    m_lossReported = false;
    pa_context_set_state_callback(
        m_context,
        [](pa_context* c, void* data) { static_cast<PulseContext*>(data)->stateChanged(c); }, this);
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
            // This runs on the loop's thread with the lock held, which is why adding and removing
            // these listeners takes the lock.
            for (const auto& [key, listener] : static_cast<PulseContext*>(data)->m_listeners)
                listener(type, index);
        },
        this);
    const QByteArray server = m_server.toUtf8();
    // An empty server name passes null, which selects the default server.
    return pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(),
                              PA_CONTEXT_NOFLAGS, nullptr) >= 0;
}

void PulseContext::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseContext::stateChanged(pa_context* context)
{
    signal();
    // A context that is no longer current changes nothing, though its waiters were still woken
    // above.
    if (context != m_context)
        return;
    const pa_context_state_t state = pa_context_get_state(context);
    const std::weak_ptr<PulseContext> weak = weak_from_this();
    if (state == PA_CONTEXT_READY) {
        m_wasReady = true;
        // Through the weak pointer, a task that runs after the PulseContext is gone does nothing.
        m_scheduler.post([weak] {
            if (const auto self = weak.lock())
                self->connectionBack();
        });
    } else if (!PA_CONTEXT_IS_GOOD(state) && !m_lossReported) {
        m_lossReported = true;
        const bool wasReady = m_wasReady;
        m_scheduler.post([weak, wasReady] {
            if (const auto self = weak.lock()) {
                if (wasReady)
                    self->connectionLost();
                else
                    self->m_reconnector->attemptFailed();
            }
        });
    }
}

void PulseContext::connectionLost()
{
    notifyConnection(ConnectionEvent::lost);
    m_reconnector->lost();
}

void PulseContext::connectionBack()
{
    if (!m_reconnector->isTrying())
        return; // the first connection, made by connect()
    {
        Lock lock(*this);
        if (!isReady())
            return; // gone again already; its loss is on its way
        if (pa_operation* subscribe =
                pa_context_subscribe(m_context, subscriptionMask, nullptr, nullptr))
            pa_operation_unref(subscribe);
    }
    // The Reconnector learns of the success before listeners start making their streams again.
    m_reconnector->connected();
    notifyConnection(ConnectionEvent::back);
}

void PulseContext::startAttempt()
{
    bool started = false;
    {
        Lock lock(*this);
        started = makeContext();
    }
    // A failed attempt is reported after the lock is released.
    if (!started)
        m_reconnector->attemptFailed();
}

void PulseContext::abandonAttempt()
{
    Lock lock(*this);
    if (!m_context)
        return;
    // Only the state callback is removed. The context stays in m_context, no longer ready, until
    // the next makeContext or dropContext replaces it.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
}

void PulseContext::notifyConnection(ConnectionEvent event)
{
    const auto listeners = m_connectionListeners; // a listener may remove itself
    for (const auto& [key, listener] : listeners)
        listener(event);
}

void PulseContext::setWaiting(bool waiting)
{
    // The count is clamped at zero. For example, with two waiters, one stopping leaves 1, so
    // retries stay hurried.
    m_waiters = std::max(0, m_waiters + (waiting ? 1 : -1));
    m_reconnector->setHurried(m_waiters > 0);
}

bool PulseContext::waitFor(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    // When the condition already holds, no timer is made.
    if (done())
        return true;
    // Deadline lives on this stack frame. The timer is freed before the function returns, so its
    // callback cannot touch it afterwards.
    struct Deadline {
        const PulseContext* pulse;
        bool passed = false;
    } deadline{this};
    pa_time_event* timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(limit.count()) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* d = static_cast<Deadline*>(data);
            d->passed = true;
            d->pulse->signal();
        },
        &deadline);
    // Without a timer there is no bound on the wait, so it does not wait at all.
    if (!timer)
        return done();
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_loop);
    pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
    return done();
}

bool PulseContext::waitUntil(const std::function<bool()>& done)
{
    if (waitFor(answerTimeout, done))
        return true;
    // A waitFor timeout here is what turns a silent server into a lost connection.
    treatAsLost(); // it is stopped, or hangs
    return false;
}

void PulseContext::treatAsLost()
{
    // The disconnect moves the context to a failed state, and stateChanged then reports the loss
    // as usual.
    if (isReady())
        pa_context_disconnect(m_context);
}

bool PulseContext::await(pa_operation* operation)
{
    if (!operation)
        return false;
    waitUntil(
        [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING || !isReady(); });
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation); // its callback must not run into the caller's freed data
    // A cancelled operation reports false, as does one that was still running.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

bool PulseContext::isReady() const
{
    // No context at all counts as not ready.
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

QString PulseContext::lastError() const
{
    if (!m_context)
        return QStringLiteral("no connection");
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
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

int PulseContext::addConnectionListener(ConnectionListener listener)
{
    // There is no lock here: connection listeners are touched only on the main thread. Keys come
    // from the counter shared with addListener.
    m_connectionListeners.emplace_back(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void PulseContext::removeConnectionListener(int key)
{
    std::erase_if(m_connectionListeners, [key](const auto& entry) { return entry.first == key; });
}

} // namespace quillmark

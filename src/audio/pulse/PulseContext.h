#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>
#include <vector>

namespace quillmark {

/// A connection to the PulseAudio server (or PipeWire's PulseAudio service) on a threaded main
/// loop of its own. Operations are started with the loop locked (`Lock`) and waited for with
/// `await`, from the main thread only: `await` blocks it until the server answers.
class PulseContext {
public:
    /// Connects, waiting up to a few seconds; nothing and a reason when the server is not there.
    static std::shared_ptr<PulseContext> connect(const QString& clientName, QString& error);
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }

    /// Holds the loop's lock for its scope.
    class Lock {
    public:
        explicit Lock(const PulseContext& pulse) : m_loop(pulse.m_loop)
        {
            pa_threaded_mainloop_lock(m_loop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    /// With the lock held: waits until `operation` has finished (its callback must call
    /// `signal`), then releases it. False when there was no operation or the connection died.
    bool await(pa_operation* operation) const;
    /// Wakes `await` and other waiters; for callbacks on the loop's thread.
    void signal() const { pa_threaded_mainloop_signal(m_loop, 0); }
    /// Whether the connection is still up.
    bool isReady() const;
    /// The text of the last error on the connection.
    QString lastError() const;

    using EventListener = std::function<void(pa_subscription_event_type_t type, uint32_t index)>;
    /// Adds a listener, called on the loop's thread for every source, sink and server event;
    /// returns its key for `removeListener`. Takes the lock: call it without.
    int addListener(EventListener listener);
    void removeListener(int key);

private:
    PulseContext() = default;

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::vector<std::pair<int, EventListener>> m_listeners; ///< touched with the lock held
    int m_nextListener = 1;
};

} // namespace quillmark

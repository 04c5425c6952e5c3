#pragma once

#include "audio/Reconnector.h"
#include "core/Scheduler.h"

#include <QString>

#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>
#include <vector>

namespace quillmark {

/// A connection to the PulseAudio server (or PipeWire's PulseAudio service) on a threaded main
/// loop of its own. Operations are started with the loop locked (`Lock`) and waited for with
/// `await` or `waitUntil`, from the main thread only: they block it until the server answers,
/// for at most `answerTimeout`. A server that does not answer in that time counts as gone.
///
/// When the connection is lost (the server restarted, crashed or stopped answering), it is made
/// again with back-off through the scheduler; connection listeners hear of the loss and of the
/// return, and whoever had streams open makes them again on the new connection.
class PulseContext : public std::enable_shared_from_this<PulseContext> {
public:
    static constexpr std::chrono::milliseconds answerTimeout{2000};
    static constexpr std::chrono::milliseconds connectTimeout{5000};

    /// Connects to `server` (empty: the user's default server), waiting up to `connectTimeout`;
    /// nothing and a reason when the server is not there.
    static std::shared_ptr<PulseContext> connect(const QString& clientName, Scheduler& scheduler,
                                                 QString& error, const QString& server = {});
    /// Like `connect`, but when the server is not there (yet: it may start after us), the
    /// reason goes to `error` and the connection is tried again in the background, as after a
    /// loss. Nothing only when the main loop cannot run.
    static std::shared_ptr<PulseContext> connectOrKeepTrying(const QString& clientName,
                                                             Scheduler& scheduler, QString& error,
                                                             const QString& server = {});
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    pa_threaded_mainloop* loop() const { return m_loop; }
    /// The current connection; a new one replaces it after a loss. Use it with the lock held.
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
    /// `signal`), then releases it. False when there was no operation, the connection died, or
    /// the server did not answer in time; the operation's callback does not run after that.
    bool await(pa_operation* operation);
    /// With the lock held: waits until `done()` holds, checked whenever `signal` wakes the
    /// waiter. False when it does not hold after `answerTimeout`; the connection then counts as
    /// lost.
    bool waitUntil(const std::function<bool()>& done);
    /// Wakes `await` and other waiters; for callbacks on the loop's thread.
    void signal() const { pa_threaded_mainloop_signal(m_loop, 0); }
    /// With the lock held: the server does not answer; the connection counts as lost, so that
    /// nothing waits for it, and is made again.
    void treatAsLost();
    /// Whether the connection is up.
    bool isReady() const;
    /// The text of the last error on the connection.
    QString lastError() const;

    using EventListener = std::function<void(pa_subscription_event_type_t type, uint32_t index)>;
    /// Adds a listener, called on the loop's thread for every source, sink and server event;
    /// returns its key for `removeListener`. Takes the lock: call it without.
    int addListener(EventListener listener);
    void removeListener(int key);

    enum class ConnectionEvent {
        lost,      ///< the connection was lost
        stillAway, ///< an attempt to make it again failed
        back,      ///< a new connection is up
    };
    using ConnectionListener = std::function<void(ConnectionEvent event)>;
    /// Adds a listener, called on the main thread at each connection event. Main thread.
    int addConnectionListener(ConnectionListener listener);
    void removeConnectionListener(int key);

    /// Someone waits for a lost connection to come back (`waiting`), or no longer does: while
    /// anyone waits, it is tried again often. Main thread.
    void setWaiting(bool waiting);

private:
    PulseContext(Scheduler& scheduler, QString clientName, QString server);
    static std::shared_ptr<PulseContext> make(const QString& clientName, Scheduler& scheduler,
                                              QString& error, const QString& server,
                                              bool keepTrying);

    bool waitFor(std::chrono::milliseconds limit, const std::function<bool()>& done);
    bool makeContext(); // with the lock held
    void dropContext(); // with the lock held
    void startAttempt();
    void abandonAttempt();
    void stateChanged(pa_context* context); // on the loop's thread, or wherever a call changed it
    void connectionLost();                  // main thread
    void connectionBack();                  // main thread
    void notifyConnection(ConnectionEvent event);

    Scheduler& m_scheduler;
    QString m_clientName;
    QString m_server;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr; ///< replaced with the lock held
    bool m_wasReady = false;         ///< whether the current context ever came up
    bool m_lossReported = false;     ///< the current context's end has been handed on
    std::vector<std::pair<int, EventListener>> m_listeners; ///< touched with the lock held
    std::vector<std::pair<int, ConnectionListener>> m_connectionListeners; ///< main thread
    int m_nextListener = 1;
    int m_waiters = 0; ///< main thread
    std::unique_ptr<Reconnector> m_reconnector;
};

} // namespace quillmark

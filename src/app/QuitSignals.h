#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace quillmark {

/// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) into a call on the main
/// thread, so that it can put back what it changed (the keyboard map, the clipboard) and end
/// cleanly. The signal handler only writes the signal's number to a pipe of its own; the event
/// loop reads it there. While one exists, those signals no longer end the program on their own:
/// `endBy` ends it afterwards as the signal would have. The clean-up is bounded: a second signal
/// ends the process at once, and so does the first after `cleanUpSeconds` (the main thread may
/// be blocked on a server that does not answer); an exit() or a broken pipe (SIGPIPE) during the
/// clean-up ends it as the signal would too. A signal ignored when it is made (as nohup does) stays
/// ignored; one that `received` never reported is raised again when this goes. One at a time; main
/// thread.
class QuitSignals {
public:
    /// How long the clean-up after a signal may take before the process ends anyway: more
    /// than waiting for the window and handing over the clipboard take together.
    static constexpr unsigned cleanUpSeconds = 6;

    /// Called with the signal's number for each signal received, from the event loop (or from
    /// `received`).
    using Handler = std::function<void(int signal)>;

    explicit QuitSignals(Handler handler);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// The first signal received, 0 if none; also one that the event loop has not seen yet.
    int received();

    /// Ends the process as `signal` ends it by default (the exit status that a shell or a parent
    /// looks at says so). Call once everything is put back.
    [[noreturn]] static void endBy(int signal);

private:
    void readPipe();

    Handler m_handler;
    int m_received = 0;
    bool m_told = false; ///< whether the handler or `received` reported a signal
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quillmark

#include "app/QuitSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quillmark {

namespace {

constexpr std::array quitSignals = {SIGTERM, SIGINT, SIGHUP};

int pipeEnds[2] = {-1, -1};
struct sigaction previous[quitSignals.size()];
struct sigaction previousBrokenPipe;
std::atomic<bool> brokenPipeCaught{false};
bool caught[quitSignals.size()];
// Set by the first signal's handler. Handlers may run at once on two threads (a signal sent to
// the process goes to any thread that does not block it): the exchange decides which was first.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in signal handlers");

// Ends the process as `signal` does by default. Async-signal-safe.
[[noreturn]] void endNowBy(int signal)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The clean-up after the first signal has had its time: the process ends as that signal would.
// What it had not put back yet, the next start takes back.
void onWatchdog(int)
{
    const int first = firstSignal.load();
    endNowBy(first ? first : SIGTERM);
}

// A connection that breaks during the clean-up (the X server gone while the process writes to
// it) ends the process as the first signal would, not as SIGPIPE.
void onBrokenPipe(int)
{
    const int first = firstSignal.load();
    endNowBy(first ? first : SIGPIPE);
}

void onSignal(int signal)
{
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, signal)) {
        // Asked again: the caller does not wait for the clean-up any more.
        endNowBy(signal);
    }
    // The clean-up runs on the main thread, which may be blocked on a server that does not
    // answer: a watchdog ends the process if it takes too long.
    struct sigaction watchdog {};
    watchdog.sa_handler = onWatchdog;
    sigemptyset(&watchdog.sa_mask);
    sigaction(SIGALRM, &watchdog, nullptr);
    alarm(QuitSignals::cleanUpSeconds);
    // Where SIGPIPE ends the process (it does unless someone ignores it), it ends it as this
    // signal instead.
    if (sigaction(SIGPIPE, nullptr, &previousBrokenPipe) == 0 &&
        previousBrokenPipe.sa_handler == SIG_DFL) {
        struct sigaction brokenPipe {};
        brokenPipe.sa_handler = onBrokenPipe;
        sigemptyset(&brokenPipe.sa_mask);
        brokenPipeCaught = sigaction(SIGPIPE, &brokenPipe, nullptr) == 0;
    }
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds signals enough to act on.
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &number, 1);
    errno = saved;
}

// A library that ends the process with exit() after a signal (Xlib when the connection to the
// X server breaks during the clean-up) ends it as the signal would instead.
void onExit()
{
    if (const int first = firstSignal.load())
        endNowBy(first);
}

} // namespace

QuitSignals::QuitSignals(Handler handler) : m_handler(std::move(handler))
{
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readPipe(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The other quit signals wait while one is handled.
    for (const int signal : quitSignals)
        sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < quitSignals.size(); ++i) {
        // A signal the caller asked to ignore (nohup) stays ignored.
        sigaction(quitSignals[i], nullptr, &previous[i]);
        caught[i] = previous[i].sa_handler != SIG_IGN;
        if (caught[i])
            sigaction(quitSignals[i], &action, nullptr);
    }
    static const bool exitHookSet = std::atexit(onExit) == 0;
    (void)exitHookSet;
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < quitSignals.size(); ++i) {
        if (caught[i])
            sigaction(quitSignals[i], &previous[i], nullptr);
    }
    const int unseen = m_told ? 0 : firstSignal.load();
    if (firstSignal.exchange(0)) {
        alarm(0);
        if (brokenPipeCaught.exchange(false))
            sigaction(SIGPIPE, &previousBrokenPipe, nullptr);
    }
    // A signal its owner was never told of (it came after the last look, or on a way out that
    // did not look) is not lost: the handling it had before takes it now.
    if (unseen)
        raise(unseen);
    m_notifier.reset();
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

int QuitSignals::received()
{
    readPipe();
    m_told = m_told || m_received;
    return m_received;
}

void QuitSignals::readPipe()
{
    if (pipeEnds[0] < 0)
        return;
    unsigned char numbers[16];
    ssize_t count;
    while ((count = read(pipeEnds[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (!m_received)
                m_received = numbers[i];
            if (m_handler) {
                m_told = true;
                m_handler(numbers[i]);
            }
        }
    }
}

void QuitSignals::endBy(int signal)
{
    endNowBy(signal);
}

} // namespace quillmark

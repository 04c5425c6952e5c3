#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quillmark::testing {

/// Runs the event loop until `done()` holds or `limit` has passed; returns what `done()` said
/// last (it is not asked again: a state outside the process may have moved on since). The limit
/// only keeps a broken test from hanging: nothing is asserted about how long it took. The loop
/// wakes every 10 ms at least, so that state outside the process (a file) is seen too.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer wake;
    wake.start(std::min<std::chrono::milliseconds>(limit, std::chrono::milliseconds(10)));
    bool met = done();
    while (!met && !deadline.hasExpired()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        met = done();
    }
    return met;
}

} // namespace quillmark::testing

#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quillmark::testing {

/// Runs the event loop until `done()` holds or `limit` has passed; returns `done()`. The limit
/// only keeps a broken test from hanging: nothing is asserted about how long it took. The loop
/// wakes every 10 ms at least, so that state outside the process (a file) is seen too.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer wake;
    wake.start(std::min<std::chrono::milliseconds>(limit, std::chrono::milliseconds(10)));
    while (!done() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace quillmark::testing

#pragma once

#include "core/Scheduler.h"

#include <QObject>

namespace quillmark {

/// The production scheduler: Qt's event loop of the thread that made it (the main thread) and
/// the monotonic clock.
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr);

    TimePoint now() const override;
    void post(std::function<void()> task) override;
    Timer after(Duration delay, std::function<void()> task) override;
    Timer every(Duration interval, std::function<void()> task) override;

private:
    Timer start(Duration interval, bool repeating, std::function<void()> task);
};

} // namespace quillmark

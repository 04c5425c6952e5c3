#pragma once

#include <QString>

namespace quillmark {

/// Desktop notifications. Main thread; failures stay inside.
class NotificationPosting {
public:
    virtual ~NotificationPosting() = default;

    /// Asks to be allowed to show notifications; the answer is not needed.
    virtual void requestAuthorization() = 0;
    /// Posts one notification at once.
    virtual void post(const QString& title, const QString& body) = 0;
};

} // namespace quillmark

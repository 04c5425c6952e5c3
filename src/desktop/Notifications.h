#pragma once

#include "core/NotificationPosting.h"
#include "desktop/dbus/NotificationsInterface.h"

namespace quillmark {

/// Desktop notifications through the session bus's notification service. Each notification is
/// new (no replacement), so identical ones all show; it asks for the default message sound.
/// The body is plain text: where the service reads markup in bodies ("body-markup"), it is
/// escaped, so that it shows as sent. Failures (no service, an error answer) are not reported.
/// Main thread.
class Notifications final : public NotificationPosting {
public:
    static QString appName() { return QStringLiteral("Quillmark"); }
    static QString soundName() { return QStringLiteral("message-new-instant"); }

    explicit Notifications(const QDBusConnection& bus = QDBusConnection::sessionBus());

    /// Checks that a notification service is there; nothing else is needed to post.
    void requestAuthorization() override;
    void post(const QString& title, const QString& body) override;

    /// The body as a service sees it that reads markup in bodies.
    static QString escapedBody(const QString& body);

    /// Whether the last check found a service (false until a check has answered).
    bool serverAvailable() const { return m_serverAvailable; }
    /// Calls sent whose answer has not come yet.
    int pendingCalls() const { return m_pendingCalls; }

private:
    /// Watches `call`; `answered` runs with the answer, on the main thread.
    void watch(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> answered);

    NotificationsInterface m_interface;
    bool m_serverAvailable = false;
    int m_pendingCalls = 0;
};

} // namespace quillmark

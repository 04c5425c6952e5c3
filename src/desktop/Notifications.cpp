#include "desktop/Notifications.h"

#include <QDBusPendingCallWatcher>

namespace quillmark {

Notifications::Notifications(const QDBusConnection& bus) : m_interface(bus) {}

void Notifications::requestAuthorization()
{
    auto* watcher = new QDBusPendingCallWatcher(m_interface.getServerInformation(), &m_interface);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_interface,
                     [this](QDBusPendingCallWatcher* call) {
                         m_serverAvailable = !call->isError();
                         call->deleteLater();
                     });
}

void Notifications::post(const QString& title, const QString& body)
{
    const QVariantMap hints{{QStringLiteral("sound-name"), soundName()}};
    auto* watcher = new QDBusPendingCallWatcher(
        m_interface.notify(appName(), 0, QString(), title, body, {}, hints, -1), &m_interface);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

} // namespace quillmark

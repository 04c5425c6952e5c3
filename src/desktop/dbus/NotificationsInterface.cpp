#include "desktop/dbus/NotificationsInterface.h"

namespace quillmark {

NotificationsInterface::NotificationsInterface(const QDBusConnection& connection, QObject* parent)
    : QDBusAbstractInterface(serviceName(), QStringLiteral("/org/freedesktop/Notifications"),
                             "org.freedesktop.Notifications", connection, parent)
{
}

QDBusPendingReply<uint> NotificationsInterface::notify(const QString& appName, uint replacesId,
                                                       const QString& appIcon,
                                                       const QString& summary, const QString& body,
                                                       const QStringList& actions,
                                                       const QVariantMap& hints, int expireTimeout)
{
    return asyncCall(QStringLiteral("Notify"), appName, replacesId, appIcon, summary, body, actions,
                     hints, expireTimeout);
}

QDBusPendingReply<QString, QString, QString, QString> NotificationsInterface::getServerInformation()
{
    return asyncCall(QStringLiteral("GetServerInformation"));
}

QDBusPendingReply<QStringList> NotificationsInterface::getCapabilities()
{
    return asyncCall(QStringLiteral("GetCapabilities"));
}

} // namespace quillmark

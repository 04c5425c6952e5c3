#pragma once

#include <QDBusAbstractInterface>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace quillmark {

/// A typed, asynchronous proxy of the desktop's org.freedesktop.Notifications service.
class NotificationsInterface final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }

    explicit NotificationsInterface(const QDBusConnection& connection, QObject* parent = nullptr);

    QDBusPendingReply<uint> notify(const QString& appName, uint replacesId, const QString& appIcon,
                                   const QString& summary, const QString& body,
                                   const QStringList& actions, const QVariantMap& hints,
                                   int expireTimeout);
    QDBusPendingReply<QString, QString, QString, QString> getServerInformation();
    QDBusPendingReply<QStringList> getCapabilities();
};

} // namespace quillmark

#include "desktop/Notifications.h"

#include <QDBusPendingCallWatcher>

namespace quillmark {

Notifications::Notifications(const QDBusConnection& bus) : m_interface(bus) {}

void Notifications::watch(const QDBusPendingCall& call,
                          std::function<void(const QDBusPendingCall&)> answered)
{
    ++m_pendingCalls;
    auto* watcher = new QDBusPendingCallWatcher(call, &m_interface);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_interface,
                     [this, answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         --m_pendingCalls;
                         if (answered)
                             answered(*finished);
                         finished->deleteLater();
                     });
}

void Notifications::requestAuthorization()
{
    watch(m_interface.getServerInformation(),
          [this](const QDBusPendingCall& answer) { m_serverAvailable = !answer.isError(); });
}

QString Notifications::escapedBody(const QString& body)
{
    return body.toHtmlEscaped();
}

void Notifications::post(const QString& title, const QString& body)
{
    // The service is asked each time: another one may have taken the name since.
    watch(m_interface.getCapabilities(), [this, title, body](const QDBusPendingCall& call) {
        const QDBusPendingReply<QStringList> capabilities = call;
        const bool markup =
            !capabilities.isError() && capabilities.value().contains(QStringLiteral("body-markup"));
        // The answer (the notification's id, or an error) is not needed.
        const QVariantMap hints{{QStringLiteral("sound-name"), soundName()}};
        watch(m_interface.notify(appName(), 0, QString(), title, markup ? escapedBody(body) : body,
                                 {}, hints, -1),
              nullptr);
    });
}

} // namespace quillmark

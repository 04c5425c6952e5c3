/*
 * Serves the desktop's application interface by passing each call to an optional handler; a call
 * whose handler is unset does nothing. `Activate` and the toggle action pass on the launcher's
 * token taken from `platform_data`, and `Open` passes the URIs one at a time in order. An unknown
 * action gets an InvalidArgs error reply, but only after `setBus` has given a connection; without
 * one, nothing is sent from here.
 */
#include "app/ApplicationAdaptor.h"

#include "app/instance/InstanceNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace quillmark {

ApplicationAdaptor::ApplicationAdaptor(QObject* parent, Handlers handlers)
    : QDBusAbstractAdaptor(parent), m_handlers(std::move(handlers))
{
}

QString ApplicationAdaptor::activationToken(const QVariantMap& platformData)
{
    // The key order sets the priority. If both keys hold text, `activation-token` wins.
    for (const char* key : {"activation-token", "desktop-startup-id"}) {
        const QVariant value = platformData.value(QLatin1String(key));
        // Non-string or empty values are skipped, so an empty `activation-token` falls through to
        // `desktop-startup-id`.
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

void ApplicationAdaptor::Activate(const QVariantMap& platform_data)
{
    if (m_handlers.activate)
        m_handlers.activate(activationToken(platform_data));
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&)
{
    for (const QString& uri : uris) {
        // Each string is turned into a `QUrl` as it stands, without further checks.
        if (m_handlers.openUrl)
            m_handlers.openUrl(QUrl(uri));
    }
}

void ApplicationAdaptor::ActivateAction(const QString& action_name, const QVariantList&,
                                        const QVariantMap& platform_data,
                                        const QDBusMessage& message)
{
    if (action_name == instance::toggleActionName()) {
        if (m_handlers.toggleListening)
            m_handlers.toggleListening(activationToken(platform_data));
    } else if (action_name == instance::quitActionName()) {
        if (m_handlers.quit)
            m_handlers.quit();
    } else if (m_bus) {
        // A delayed reply stops QtDBus from sending its own empty answer when the slot returns, so
        // the error below is the only reply.
        message.setDelayedReply(true);
        m_bus->send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("Quillmark has no action \"%1\".").arg(action_name)));
    }
}

} // namespace quillmark

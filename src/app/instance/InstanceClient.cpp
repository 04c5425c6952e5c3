/*
 * Client side of the single-instance scheme on the session bus. The three application calls go
 * through callApplication, which blocks for up to ten seconds without auto-starting and turns the
 * unknown-service and no-owner errors into notRunningText; readStatus does the same for
 * Properties.GetAll on the status interface. startAndWait launches the program detached, then
 * waitUntilRunning runs a local event loop until the name gets an owner or a timer runs out.
 */
#include "app/instance/InstanceClient.h"

#include "app/instance/InstanceNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace quillmark::instance {

namespace {

/// How long one call to the running program may take: it answers from its event loop.
constexpr int callTimeoutMs = 10000;

} // namespace

InstanceClient::InstanceClient(QDBusConnection bus) : m_bus(std::move(bus))
{
    registerBusTypes();
}

bool InstanceClient::isRunning() const
{
    // With no connection or no bus daemon interface, the program counts as not running.
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(serviceName());
    // A failed ownership query also counts as not running.
    return owned.isValid() && owned.value();
}

QVariantMap InstanceClient::platformDataFromEnvironment()
{
    QVariantMap data;
    // An empty variable is treated as unset, so its key is left out.
    if (const QString id = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !id.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), id);
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    return data;
}

std::optional<QString> InstanceClient::callApplication(const QString& method,
                                                       const QVariantList& arguments)
{
    if (!m_bus.isConnected())
        return QStringLiteral("The session bus cannot be reached.");
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), applicationInterface(), method);
    // Only a running instance answers: this path never starts one by bus activation.
    call.setAutoStartService(false);
    call.setArguments(arguments);
    // QDBus::Block waits without running the event loop, so nothing else is handled during the
    // call.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // With auto-start off, these two errors mean no process owns the name. Any other error, a
        // timeout included, is reported with the bus's message.
        if (reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
            reply.errorName() == u"org.freedesktop.DBus.Error.NameHasNoOwner")
            return notRunningText();
        return QStringLiteral("Quillmark did not answer: %1").arg(reply.errorMessage());
    }
    // On success the reply's contents are ignored.
    return std::nullopt;
}

std::optional<QString> InstanceClient::activate(const QVariantMap& platformData)
{
    return callApplication(QStringLiteral("Activate"), {platformData});
}

std::optional<QString> InstanceClient::open(const QStringList& uris,
                                            const QVariantMap& platformData)
{
    return callApplication(QStringLiteral("Open"), {uris, platformData});
}

std::optional<QString> InstanceClient::activateAction(const QString& action,
                                                      const QVariantMap& platformData)
{
    // The middle argument is the action's parameter list, always empty here.
    return callApplication(QStringLiteral("ActivateAction"),
                           {action, QVariant::fromValue(QVariantList()), platformData});
}

bool InstanceClient::waitUntilRunning(std::chrono::milliseconds limit) const
{
    if (!m_bus.isConnected())
        return false;
    QDBusServiceWatcher watcher(serviceName(), m_bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Registered before the check, so that an owner arriving in between is heard.
    if (isRunning())
        return true;
    giveUp.start(limit);
    loop.exec();
    // The result comes from a fresh check rather than from which event ended the loop, so an owner
    // that appears just as the timer fires still counts.
    return isRunning();
}

std::optional<QString> InstanceClient::startAndWait(const QString& program,
                                                    const QStringList& arguments,
                                                    std::chrono::milliseconds limit)
{
    if (!m_bus.isConnected())
        return QStringLiteral("The session bus cannot be reached.");
    // startDetached only reports that the process started; whether it takes the name is judged by
    // waiting.
    if (!QProcess::startDetached(program, arguments))
        return QStringLiteral("Quillmark could not be started (%1).").arg(program);
    if (!waitUntilRunning(limit))
        return QStringLiteral("Quillmark was started but did not come up in time.");
    return std::nullopt;
}

std::optional<QVariantMap> InstanceClient::readStatus(QString* error)
{
    // `error` must be non-null; it is written only on failure.
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("The session bus cannot be reached.");
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    call.setAutoStartService(false);
    call.setArguments({statusInterface()});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *error = reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
                         reply.errorName() == u"org.freedesktop.DBus.Error.NameHasNoOwner"
                     ? notRunningText()
                     : QStringLiteral("Quillmark did not answer: %1").arg(reply.errorMessage());
        return std::nullopt;
    }
    QVariantMap properties;
    // The a{sv} body arrives as a QDBusArgument and is streamed into the map; an empty reply
    // yields an empty map instead of an error.
    if (!reply.arguments().isEmpty())
        reply.arguments().constFirst().value<QDBusArgument>() >> properties;
    return properties;
}

} // namespace quillmark::instance

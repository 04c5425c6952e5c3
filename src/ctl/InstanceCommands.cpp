// quillmarkctl status and toggle: the running program, over the session bus.
#include "app/instance/InstanceClient.h"
#include "app/instance/InstanceNames.h"
#include "app/instance/StatusFormat.h"
#include "app/instance/Toggle.h"
#include "ctl/Commands.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>

namespace quillmark::ctl {

namespace {

/// Prints each change the running program announces until it goes away.
class StatusWatcher final : public QObject {
    Q_OBJECT
public slots:
    // This slot is connected by string signature to the standard PropertiesChanged signal; its
    // third argument, the invalidated names, is ignored.
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList&)
    {
        // The signal covers every interface at the object path, so only changes to the status
        // interface are printed.
        if (interfaceName != instance::statusInterface())
            return;
        // Only what changed, in the fixed order.
        for (const QString& line : instance::formatStatus(changed))
            printLine(line.toUtf8());
    }
};

void printStatus(const QVariantMap& properties)
{
    for (const QString& line : instance::formatStatus(properties))
        printLine(line.toUtf8());
}

} // namespace

int statusCommand(const QStringList& arguments)
{
    // Only the exact single argument --watch turns watching on; "--watch extra" is a usage error.
    const bool watch = arguments == QStringList{QStringLiteral("--watch")};
    if (!arguments.isEmpty() && !watch) {
        printError(QStringLiteral("usage: quillmarkctl status [--watch]"));
        return 2;
    }
    instance::InstanceClient client;
    StatusWatcher watcher;
    // The unregistration watcher is built in both modes, but its signal is connected only in watch
    // mode.
    QDBusServiceWatcher gone(instance::serviceName(), client.bus(),
                             QDBusServiceWatcher::WatchForUnregistration);
    if (watch) {
        // Listened to before the first read, so that no change falls in between.
        client.bus().connect(instance::serviceName(), instance::objectPath(),
                             QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), &watcher,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    QString error;
    // On failure, error holds the message that is printed, and the command exits with 1.
    const std::optional<QVariantMap> properties = client.readStatus(&error);
    if (!properties) {
        printError(error);
        return 1;
    }
    printStatus(*properties);
    if (!watch)
        return 0;
    // In watch mode the command ends only when the service leaves the bus, and it then exits with
    // 1.
    int status = 0;
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, [&status] {
        printError(QStringLiteral("Quillmark has ended."));
        status = 1;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return status;
}

int toggleCommand(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        printError(QStringLiteral("usage: quillmarkctl toggle"));
        return 2;
    }
    instance::InstanceClient client;
    // The program handed to toggleListening is the "quillmark" file in the same directory as this
    // executable.
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillmark"));
    if (std::optional<QString> error = instance::toggleListening(client, program, {})) {
        printError(*error);
        return 1;
    }
    return 0;
}

} // namespace quillmark::ctl

#include "InstanceCommands.moc"

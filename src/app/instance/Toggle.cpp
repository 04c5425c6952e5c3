/*
 * Toggles listening in the running instance over the session bus. When no instance runs, it first
 * starts the program in the background and waits for it. It returns an error text on failure, or
 * nothing.
 */
#include "app/instance/Toggle.h"

#include "app/instance/InstanceNames.h"

#include <QFileInfo>

namespace quillmark::instance {

std::optional<QString> toggleListening(InstanceClient& client, const QString& program,
                                       const QStringList& extraArguments)
{
    if (!client.busConnected())
        return QStringLiteral("The session bus cannot be reached.");
    if (!client.isRunning()) {
        // A program that cannot be executed is reported here instead of being passed to
        // startAndWait.
        if (!QFileInfo(program).isExecutable())
            return QStringLiteral("Quillmark is not running, and %1 cannot be started.")
                .arg(program);
        if (std::optional<QString> error = client.startAndWait(
                program, QStringList{QStringLiteral("--background")} + extraArguments, startLimit))
            return error;
    }
    return client.activateAction(toggleActionName(), InstanceClient::platformDataFromEnvironment());
}

} // namespace quillmark::instance

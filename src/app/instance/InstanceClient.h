#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace quillmark::instance {

/// Talks to the running program over the session bus: the requests of a second launch, the
/// toggle of a desktop shortcut, the status read by scripts. Qt Core and D-Bus only, so that
/// the light paths start no GUI. Main thread.
class InstanceClient {
public:
    explicit InstanceClient(QDBusConnection bus = QDBusConnection::sessionBus());

    bool busConnected() const { return m_bus.isConnected(); }
    /// Whether a process owns the program's name.
    bool isRunning() const;

    /// What a launcher passed to this process that the running one should use when it raises
    /// its window: `desktop-startup-id` from DESKTOP_STARTUP_ID and `activation-token` from
    /// XDG_ACTIVATION_TOKEN, where set.
    static QVariantMap platformDataFromEnvironment();

    /// The org.freedesktop.Application calls; each returns the error text, or nothing.
    std::optional<QString> activate(const QVariantMap& platformData);
    std::optional<QString> open(const QStringList& uris, const QVariantMap& platformData);
    std::optional<QString> activateAction(const QString& action, const QVariantMap& platformData);

    /// Starts `program arguments` detached and waits (up to `limit`) until a process owns the
    /// name. Returns the error text, or nothing once it runs.
    std::optional<QString> startAndWait(const QString& program, const QStringList& arguments,
                                        std::chrono::milliseconds limit);
    /// Waits (up to `limit`) until a process owns the name.
    bool waitUntilRunning(std::chrono::milliseconds limit) const;

    /// Every status property, or the error text.
    std::optional<QVariantMap> readStatus(QString* error);

    QDBusConnection& bus() { return m_bus; }

    /// The sentence shown when no instance answers.
    static QString notRunningText() { return QStringLiteral("Quillmark is not running."); }

private:
    std::optional<QString> callApplication(const QString& method, const QVariantList& arguments);

    QDBusConnection m_bus;
};

} // namespace quillmark::instance

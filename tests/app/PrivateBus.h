#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quillmark::testing {

/// A session bus of the test's own (dbus-daemon), so that a program owning its name there meets
/// no other test; ended with the object.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    /// For DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }
    /// A connection of the test's own to it, under `name` (one a role).
    QDBusConnection connect(const QString& name) const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    mutable QStringList m_connections;
};

} // namespace quillmark::testing

#pragma once

#include <QDBusServiceWatcher>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace quillmark {

/// The program's item in the desktop's status area (StatusNotifierItem where the desktop has a
/// host, the older tray otherwise): the drawn icon, the tool tip "Quillmark", activation opens
/// the panel, and a menu with "Open Quillmark" and "Quit". Where the desktop has no status area
/// at all, nothing shows and nothing fails. Main thread.
///
/// Qt decides once per process whether the desktop's host is there, when the first tray icon is
/// made, and keeps that answer. A program started at login before the panel would never show, so
/// the icon is made only once a place for it exists: at once where a host (or an older tray
/// manager on X11) is there, otherwise when the host appears on the session bus.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    StatusItem(std::function<void()> openPanel, std::function<void()> quit,
               QObject* parent = nullptr);
    ~StatusItem() override;

    /// The icon, once made; null while the desktop has no place for it.
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }

private slots:
    /// Asks the bus's StatusNotifierWatcher whether a host is registered; makes the icon if so.
    void askForHost();

private:
    void makeIcon();

    std::function<void()> m_openPanel;
    QMenu m_menu;
    QDBusServiceWatcher m_watcher;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

} // namespace quillmark

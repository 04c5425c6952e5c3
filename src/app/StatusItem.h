#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

namespace quillmark {

/// The program's item in the desktop's status area (StatusNotifierItem where the desktop has a
/// host, the older tray otherwise): the drawn icon, the tool tip "Quillmark", activation opens
/// the panel, and a menu with "Open Quillmark" and "Quit". Where the desktop has no status area
/// at all, nothing shows and nothing fails. Main thread.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    StatusItem(std::function<void()> openPanel, std::function<void()> quit,
               QObject* parent = nullptr);

    QSystemTrayIcon& trayIcon() { return m_tray; }

private:
    QMenu m_menu;
    QSystemTrayIcon m_tray;
};

} // namespace quillmark

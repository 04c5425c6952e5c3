#include "app/StatusItem.h"

#include "app/StatusIcon.h"

namespace quillmark {

StatusItem::StatusItem(std::function<void()> openPanel, std::function<void()> quit, QObject* parent)
    : QObject(parent)
{
    m_menu.addAction(QStringLiteral("Open Quillmark"), this, [openPanel] { openPanel(); });
    m_menu.addSeparator();
    m_menu.addAction(QStringLiteral("Quit"), this, [quit] { quit(); });
    m_tray.setIcon(statusIcon());
    m_tray.setToolTip(QStringLiteral("Quillmark"));
    m_tray.setContextMenu(&m_menu);
    connect(&m_tray, &QSystemTrayIcon::activated, this,
            [openPanel](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    openPanel();
            });
    m_tray.show();
}

} // namespace quillmark

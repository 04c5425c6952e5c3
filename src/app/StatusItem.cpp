#include "app/StatusItem.h"

#include "app/StatusIcon.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace quillmark {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

/// Whether an older (XEmbed) tray manager serves this X display's default screen.
bool hasXEmbedTray()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return false;
    Display* display = x11->display();
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
}

} // namespace

StatusItem::StatusItem(std::function<void()> openPanel, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_openPanel(std::move(openPanel))
{
    m_menu.addAction(QStringLiteral("Open Quillmark"), this, [this] { m_openPanel(); });
    m_menu.addSeparator();
    m_menu.addAction(QStringLiteral("Quit"), this, [quit = std::move(quit)] { quit(); });

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, or with an older tray there, Qt's own choice serves at once.
    if (!bus.isConnected() || !bus.interface() || hasXEmbedTray()) {
        makeIcon();
        return;
    }
    // Nothing may make a tray icon (or ask Qt whether a tray is there) before the host is: Qt
    // would keep its "no" for the rest of the process.
    m_watcher.setConnection(bus);
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
    m_watcher.addWatchedService(watcherService);
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusItem::askForHost);
    // A watcher can be there before the panel registers its host: the watcher announces it.
    bus.connect(watcherService, watcherPath, watcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(askForHost()));
    if (bus.interface()->isServiceRegistered(watcherService))
        askForHost();
}

StatusItem::~StatusItem() = default;

void StatusItem::askForHost()
{
    if (m_tray)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(m_watcher.connection().asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (!m_tray && !reply.isError() && reply.value().variant().toBool())
                    makeIcon();
            });
}

void StatusItem::makeIcon()
{
    if (m_watcher.connection().isConnected()) {
        m_watcher.disconnect(this);
        m_watcher.connection().disconnect(watcherService, watcherPath, watcherService,
                                          QStringLiteral("StatusNotifierHostRegistered"), this,
                                          SLOT(askForHost()));
    }
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setIcon(statusIcon());
    m_tray->setToolTip(QStringLiteral("Quillmark"));
    m_tray->setContextMenu(&m_menu);
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    m_openPanel();
            });
    m_tray->show();
}

} // namespace quillmark

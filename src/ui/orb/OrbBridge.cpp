/*
 * Links QML to the orb's OrbCoordinator. Each property setter ignores an unchanged value, and
 * otherwise stores it and calls apply(), which hands the coordinator the current values. The
 * bridge is the coordinator's OrbPage, so each tick reaches the web view through isPresent() and
 * runScript(). setActive starts and stops the ticks, and setWindow watches for the window's first
 * frame.
 */
#include "ui/orb/OrbBridge.h"

#include "ui/orb/OrbScripts.h"

#include <QMetaObject>

namespace quillmark::orb {

// m_scheduler is declared before m_coordinator, so it already exists when the coordinator takes a
// reference to it. apply() gives the coordinator the initial values.
OrbBridge::OrbBridge(QObject* parent) : QObject(parent), m_coordinator(m_scheduler, *this)
{
    apply();
}

void OrbBridge::setUserLevel(double value)
{
    if (value == m_user)
        return;
    m_user = value;
    apply();
}

void OrbBridge::setAgentLevel(double value)
{
    if (value == m_agent)
        return;
    m_agent = value;
    apply();
}

void OrbBridge::setActivity(double value)
{
    if (value == m_activity)
        return;
    m_activity = value;
    apply();
}

void OrbBridge::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    apply();
}

void OrbBridge::setView(QObject* view)
{
    if (view == m_view)
        return;
    // A different view has not loaded the page yet.
    m_coordinator.pageUnloaded();
    m_view = view;
    emit viewChanged();
}

void OrbBridge::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    // The previous window's watch is dropped, so only the new window's first frame counts. Once
    // windowShown is true it stays true and no further watch is made.
    disconnect(m_frameWatch);
    m_window = window;
    if (window && !m_windowShown) {
        // frameSwapped comes from the render thread: queued, and only the first one.
        m_frameWatch = connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                m_windowShown = true;
                emit windowShownChanged();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    emit windowChanged();
}

void OrbBridge::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_coordinator.start();
    else
        m_coordinator.stop();
    // ticking follows the coordinator's timer, which only this setter changes, so activeChanged
    // also notifies it.
    emit activeChanged();
}

void OrbBridge::pageLoaded()
{
    m_coordinator.pageLoaded();
}

void OrbBridge::pageUnloaded()
{
    m_coordinator.pageUnloaded();
}

bool OrbBridge::isPresent() const
{
    return !m_view.isNull();
}

void OrbBridge::runScript(const QString& script)
{
    // WebEngineView.runJavaScript(script): evaluated without a callback, the result dropped.
    QMetaObject::invokeMethod(m_view.data(), "runJavaScript", Q_ARG(QString, script));
}

void OrbBridge::apply()
{
    m_coordinator.apply(levelFromReal(m_user), levelFromReal(m_agent), levelFromReal(m_activity),
                        m_dark);
    emit valuesChanged();
}

} // namespace quillmark::orb

#pragma once

#include "core/QtScheduler.h"
#include "ui/orb/OrbCoordinator.h"
#include "ui/orb/OrbPage.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace quillmark::orb {

/// The orb's coordinator in QML: OrbView binds its values here and hands over its web view,
/// whose runJavaScript() becomes the page. The ticks run only while the bridge is active (the
/// orb is visible in a shown window): a hidden orb costs nothing. It also says when the orb's
/// window has shown its first frame, so that the web view, whose start is slow, never holds that
/// frame up.
class OrbBridge : public QObject, private OrbPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double userLevel READ userLevel WRITE setUserLevel NOTIFY valuesChanged)
    Q_PROPERTY(double agentLevel READ agentLevel WRITE setAgentLevel NOTIFY valuesChanged)
    Q_PROPERTY(double activity READ activity WRITE setActivity NOTIFY valuesChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY valuesChanged)
    /// The WebEngineView (held weakly: when it goes, the ticks send nothing).
    Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY viewChanged)
    /// The window the orb is in.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    /// That window has shown a frame since it was given (and stays true).
    Q_PROPERTY(bool windowShown READ windowShown NOTIFY windowShownChanged)
    /// The orb is on screen: the ticks run while this holds.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    /// The ticks are running.
    Q_PROPERTY(bool ticking READ ticking NOTIFY activeChanged)

public:
    explicit OrbBridge(QObject* parent = nullptr);

    double userLevel() const { return m_user; }
    double agentLevel() const { return m_agent; }
    double activity() const { return m_activity; }
    bool dark() const { return m_dark; }
    QObject* view() const { return m_view; }
    QQuickWindow* window() const { return m_window; }
    bool windowShown() const { return m_windowShown; }
    bool active() const { return m_active; }
    bool ticking() const { return m_coordinator.isRunning(); }
    void setUserLevel(double value);
    void setAgentLevel(double value);
    void setActivity(double value);
    void setDark(bool dark);
    void setView(QObject* view);
    void setWindow(QQuickWindow* window);
    void setActive(bool active);

    /// The view finished loading the page.
    Q_INVOKABLE void pageLoaded();
    /// The view started another load, failed to load, or lost its renderer.
    Q_INVOKABLE void pageUnloaded();

signals:
    void valuesChanged();
    void viewChanged();
    void windowChanged();
    void windowShownChanged();
    void activeChanged();

private:
    bool isPresent() const override;
    void runScript(const QString& script) override;
    void apply();

    double m_user = 0.0;
    double m_agent = 0.0;
    double m_activity = 0.0;
    bool m_dark = true;
    QPointer<QObject> m_view;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameWatch;
    bool m_windowShown = false;
    bool m_active = false;
    QtScheduler m_scheduler;
    OrbCoordinator m_coordinator;
};

} // namespace quillmark::orb

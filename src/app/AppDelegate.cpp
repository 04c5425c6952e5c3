/*
 * Builds the program's desktop presence in a fixed order: the status item, the panel, the state's
 * bootstrap, the orb, and then the panel in front when asked. Each make or install step returns
 * early when its object already exists, so repeating a step never makes a second one. The
 * callbacks given to the status item and the orb capture a `QPointer`, so they do nothing once the
 * delegate has been destroyed.
 */
#include "app/AppDelegate.h"

#include "app/PanelWindow.h"
#include "app/StatusItem.h"
#include "core/AppState.h"

#include <QPointer>

namespace quillmark {

AppDelegate::AppDelegate(AppState& state, QObject* parent) : QObject(parent), m_state(state) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching(bool showPanel, const QString& startupId)
{
    installStatusItem();
    makePanel();
    m_state.bootstrap();
    attachOrb();
    if (showPanel)
        openPanel(startupId);
}

void AppDelegate::installStatusItem()
{
    if (m_statusItem)
        return;
    QPointer<AppDelegate> self(this);
    m_statusItem = std::make_unique<StatusItem>(
        [self] {
            if (self)
                self->openPanel();
        },
        [self] {
            if (self)
                emit self->quitRequested();
        });
}

void AppDelegate::makePanel()
{
    if (m_panel)
        return;
    m_panel = std::make_unique<PanelWindow>();
    connect(m_panel.get(), &PanelWindow::quitRequested, this, &AppDelegate::quitRequested);
}

void AppDelegate::attachOrb()
{
    // With no maker set, nothing is made and `m_orb` stays empty; a later call after `setOrbMaker`
    // would then make the orb.
    if (m_orb || !m_orbMaker)
        return;
    QPointer<AppDelegate> self(this);
    m_orb = m_orbMaker([self] {
        if (self)
            self->openPanel();
    });
}

void AppDelegate::openPanel(const QString& startupId)
{
    // This lets `openPanel` work even when it is called before the launch sequence has made the
    // panel.
    makePanel();
    m_panel->bringToFront(startupId);
}

} // namespace quillmark

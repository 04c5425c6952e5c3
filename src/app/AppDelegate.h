#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace quillmark {

class AppState;
class PanelWindow;
class StatusItem;

/// The program's places on the desktop and its launch sequence: the status item, the panel
/// window, the state's start-up, the floating orb, then the panel in front. Nothing here is
/// torn down while the program runs; closing the panel only hides it. Main thread.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    /// Makes and shows the floating orb; `onActivate` opens the panel. What it returns is kept
    /// for the program's life.
    using OrbMaker = std::function<std::shared_ptr<void>(std::function<void()> onActivate)>;

    explicit AppDelegate(AppState& state, QObject* parent = nullptr);
    ~AppDelegate() override;

    /// How the floating orb is made; without one, `attachOrb` makes none.
    void setOrbMaker(OrbMaker maker) { m_orbMaker = std::move(maker); }

    /// The launch sequence. `showPanel`: false for a start in the background, where the panel
    /// is made but stays hidden until asked for.
    void applicationDidFinishLaunching(bool showPanel, const QString& startupId);

    void installStatusItem();
    void makePanel();
    void attachOrb();
    /// Brings the panel to the front (made first if there is none); `startupId` is the
    /// launcher's token, "" for none.
    void openPanel(const QString& startupId = {});

    PanelWindow* panel() const { return m_panel.get(); }
    StatusItem* statusItem() const { return m_statusItem.get(); }

signals:
    /// Quit from the status item's menu or Ctrl+Q in the panel.
    void quitRequested();

private:
    AppState& m_state;
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<StatusItem> m_statusItem;
    OrbMaker m_orbMaker;
    std::shared_ptr<void> m_orb;
};

} // namespace quillmark

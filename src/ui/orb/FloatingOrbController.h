#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quillmark {

class AppSettings;
class AppState;
class X11Compositing;

namespace orb {
class DesktopIconSizeReading;
class OrbSizePoll;
class OrbWindow;
} // namespace orb

/// The floating orb: a small round window above the others on every workspace, the size of a
/// desktop icon, showing the orb fed by the microphone level, the speech level, the agent's
/// activity and the colour scheme. A click runs `onActivate`; a drag moves it, and the place is
/// kept under "quillmark.orbOrigin" for the next launch. Main thread.
///
/// A program that makes one links quillmark_orb_window and quillmark_orbplugin, writes
/// Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin) and calls quillmark::orb::prepareWebEngine() before
/// its application object exists.
class FloatingOrbController final : public QObject {
    Q_OBJECT
public:
    /// Nothing is shown before show(). `state`, `settings` and `scheduler` must outlive it.
    FloatingOrbController(AppState& state, AppSettings& settings, Scheduler& scheduler,
                          std::function<void()> onActivate);
    /// The same with the desktop's icon size read through `iconSize`.
    FloatingOrbController(AppState& state, AppSettings& settings, Scheduler& scheduler,
                          std::function<void()> onActivate,
                          std::unique_ptr<orb::DesktopIconSizeReading> iconSize);
    ~FloatingOrbController() override;

    /// Reads the desktop's icon size, then makes the window at the stored place (the default one
    /// where there is none, or where no screen shows it any more) and shows it without taking
    /// the focus. A second call does nothing.
    void show();

    /// The window, once shown.
    orb::OrbWindow* window() const;
    /// The orb's edge in pixels (0 before it is shown).
    double currentSize() const;

private:
    void makeWindow(double size);
    void applyLook();
    void feedOrb();

    AppState& m_state;
    AppSettings& m_settings;
    Scheduler& m_scheduler;
    std::function<void()> m_onActivate;
    std::unique_ptr<orb::DesktopIconSizeReading> m_iconSize;
    std::unique_ptr<X11Compositing> m_compositing;
    QPointer<orb::OrbWindow> m_window;
    std::unique_ptr<orb::OrbSizePoll> m_sizePoll;
    bool m_showRequested = false;
};

} // namespace quillmark

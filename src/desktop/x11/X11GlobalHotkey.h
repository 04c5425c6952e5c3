#pragma once

#include "core/HotkeyRegistering.h"
#include "core/Scheduler.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace quillmark {

/// The global hot key on X11: a passive grab of the binding's key on the root window, on a
/// connection of its own, with every combination of the lock modifiers (Caps Lock, Num Lock,
/// Scroll Lock and the level-three shift where the modifier map binds them), so that the key
/// works whatever is locked. A press toggles; the release and the key's auto-repeat do nothing.
/// The key is found again on the current layout when the keyboard mapping changes.
///
/// Grabs are checked requests: another program's grab of the combination (the desktop's own
/// shortcut) is known at once (`keyTaken()`). While another program holds the key it is tried
/// again every `retakeInterval` (when a scheduler is given), so the key works, and is said to
/// work, once that program lets it go (the user freed it in the desktop's settings, or the
/// program ended): X tells no one when a grab ends. Events are read on the main thread when the
/// connection's socket has data; when the X server goes away the grab is gone, said once, and
/// nothing more is read. Main thread only.
class X11GlobalHotkey final : public QObject, public HotkeyRegistering {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retakeInterval{10};

    /// Connects to the X server `displayName` names (empty: the one DISPLAY names). Without a
    /// scheduler a taken key is not tried again until the next registration or new keymap.
    explicit X11GlobalHotkey(const QString& displayName = {}, Scheduler* scheduler = nullptr);
    ~X11GlobalHotkey() override;

    /// Grabs the binding; blocks for one round trip to the X server per lock combination.
    void registerHotkey(const QString& binding, std::function<void()> onToggle) override;
    bool holdsKey() const override { return m_held; }
    bool keyTaken() const override { return m_taken; }

    /// Whether the X server answers; false once it has gone.
    bool isConnected() const;

private:
    struct Modifiers;
    void readEvents();
    void connectionLost();
    /// Finds the binding's key and modifiers on the current keyboard and grabs them.
    void grab();
    void ungrab();
    void reportHold(bool held, bool taken);
    /// Tries a taken key again; tells only of a change.
    void retake();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_xkbEventBase = 0;
    bool m_xkb = false;
    std::unique_ptr<QSocketNotifier> m_notifier;

    QString m_binding;
    std::function<void()> m_onToggle;
    /// The grabbed key and the modifier states grabbed with it.
    uint8_t m_keycode = 0;
    std::vector<uint16_t> m_grabbedStates;
    /// The hot key's keycode while it is down (0 otherwise).
    uint8_t m_downKeycode = 0;
    bool m_held = false;
    bool m_taken = false;
    Scheduler* m_scheduler = nullptr;
    Timer m_retake;
    bool m_retaking = false;
};

} // namespace quillmark

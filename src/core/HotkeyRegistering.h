#pragma once

#include <QString>

#include <functional>

namespace quillmark {

/// The global hot key that toggles listening.
class HotkeyRegistering {
public:
    virtual ~HotkeyRegistering() = default;

    /// Registers `binding` (portable text, e.g. "Alt+Space") as the hot key; `onToggle` runs on
    /// the main thread at each press (not at release, not while the key repeats). Replaces any
    /// earlier registration: its key is released first. Whether the key is held is known when
    /// this returns (`holdsKey()`, `keyTaken()`).
    virtual void registerHotkey(const QString& binding, std::function<void()> onToggle) = 0;

    /// Whether the global grab holds the key now. While it does, a press reaches the program
    /// only through `onToggle`; while it does not (no registration yet, or the desktop or another
    /// program holds the key) the panel binds the key itself while it has the focus.
    virtual bool holdsKey() const = 0;

    /// Whether the last registration failed because another program holds the combination.
    virtual bool keyTaken() const = 0;

    /// Runs on the main thread when `holdsKey()` or `keyTaken()` may have changed (a new
    /// registration, a lost display, a new keyboard mapping).
    std::function<void()> onHoldChange;
};

} // namespace quillmark

#pragma once

#include <QString>

#include <functional>

namespace quillmark {

/// The global hot key that toggles listening.
class HotkeyRegistering {
public:
    virtual ~HotkeyRegistering() = default;

    /// The key binding, as the interface names it.
    static QString bindingText() { return QStringLiteral("Alt+Space"); }

    /// Registers the hot key; `onToggle` runs on the main thread at each press (not at release),
    /// replacing any earlier registration.
    virtual void registerHotkey(std::function<void()> onToggle) = 0;

    /// Whether the global grab holds the key now. While it does, a press reaches the program
    /// only through `onToggle`; while it does not (no registration yet, or the desktop or another
    /// program holds the key) the panel binds the key itself while it has the focus.
    virtual bool holdsKey() const = 0;

    /// Runs on the main thread when `holdsKey()` changes.
    std::function<void()> onHoldChange;
};

} // namespace quillmark

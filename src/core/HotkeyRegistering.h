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
};

} // namespace quillmark

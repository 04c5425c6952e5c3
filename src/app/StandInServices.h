#pragma once

#include "core/HotkeyRegistering.h"
#include "core/TextInjecting.h"

namespace quillmark {

/// Stand-ins for the services whose desktop versions are not built yet. Each says plainly that
/// it cannot do its work rather than pretending to.

/// Types nothing; reports that synthetic input is unavailable.
class StandInTextInjector final : public TextInjecting {
public:
    void typeText(const QString&) override {}
    void performKeys(const QList<KeyAction>&) override {}
    bool ensureAccessibilityPermission(bool) override { return false; }
};

/// Registers no hot key; listening is toggled from the panel.
class StandInHotkey final : public HotkeyRegistering {
public:
    void registerHotkey(std::function<void()>) override {}
};

} // namespace quillmark

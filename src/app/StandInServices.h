#pragma once

#include "core/HotkeyRegistering.h"
#include "core/TextInjecting.h"

namespace quillmark {

/// Stand-ins for the services whose desktop versions are not built yet. Each says plainly that
/// it cannot do its work rather than pretending to.

/// Types nothing; reports that synthetic input is unavailable.
class StandInTextInjector final : public TextInjecting {
public:
    static QString unavailableText()
    {
        return QStringLiteral("typing into other applications needs an X11 session.");
    }
    void typeText(const QString&, Done done) override
    {
        if (done)
            done(Failure{unavailableText()});
    }
    void performKeys(const QList<KeyAction>&, Done done) override
    {
        if (done)
            done(Failure{unavailableText()});
    }
    bool ensureAccessibilityPermission(bool) override { return false; }
    void cancelPending(const Failure&) override {} // nothing ever waits
};

/// Registers no hot key; listening is toggled from the panel, which binds the key itself while
/// it has the focus.
class StandInHotkey final : public HotkeyRegistering {
public:
    void registerHotkey(const QString&, std::function<void()>) override {}
    bool holdsKey() const override { return false; }
    bool keyTaken() const override { return false; }
};

} // namespace quillmark

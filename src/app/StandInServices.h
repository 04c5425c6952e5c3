#pragma once

#include "core/AuthProviding.h"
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

/// Nobody is signed in, and signing in fails with an explanation.
class SignedOutAuth final : public AuthProviding {
public:
    static QString unavailable()
    {
        return QStringLiteral("Sign-in is not available in this build.");
    }

    bool isSignedIn() const override { return false; }
    std::optional<QString> currentUserEmail() const override { return std::nullopt; }
    void bootstrap() override {}
    void signIn(std::function<void(std::optional<Failure>)> done) override
    {
        done(Failure{unavailable()});
    }
    void idToken(std::function<void(TokenResult)> done) override
    {
        done(Failure{QStringLiteral("Not signed in.")});
    }
};

} // namespace quillmark

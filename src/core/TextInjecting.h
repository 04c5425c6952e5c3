#pragma once

#include "core/Failure.h"
#include "wire/KeyAction.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quillmark {

/// Typing and key presses into the application in front (never into Quillmark). Main thread.
///
/// Requests are carried out one after the other, in the order they were made; a request that
/// comes while an earlier one is still under way waits for it. The main thread is not blocked
/// meanwhile.
class TextInjecting {
public:
    /// Called once a request is done: with nothing when its events were sent, else with why
    /// they could not be (a description for the user). It may run before the call returns.
    using Done = std::function<void(std::optional<Failure>)>;

    virtual ~TextInjecting() = default;

    /// Puts a non-empty text into the frontmost other application.
    virtual void typeText(const QString& text, Done done) = 0;
    /// Presses the keys in order.
    virtual void performKeys(const QList<KeyAction>& actions, Done done) = 0;
    /// Whether synthetic input is possible; with `prompt`, tells the user why not.
    virtual bool ensureAccessibilityPermission(bool prompt) = 0;
    /// Gives up every request that has not sent its events yet, the one under way included (key
    /// presses stop where they are): each one's `done` is called with `reason`. A paste whose
    /// keys were pressed still ends as it would have.
    virtual void cancelPending(const Failure& reason) = 0;

    /// Why requests were given up: the user signed out.
    static QString signedOutText() { return QStringLiteral("you signed out before it was done."); }
    /// Why requests were given up: Quillmark closed (or the injector went) before their turn.
    static QString closingText() { return QStringLiteral("Quillmark closed first."); }
    /// Why requests were given up: the link to the gateway was lost.
    static QString connectionLostText()
    {
        return QStringLiteral("the connection to the agent was lost before it was done.");
    }
};

} // namespace quillmark

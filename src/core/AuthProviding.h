#pragma once

#include "core/Failure.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillmark {

/// The identity service. Main thread only; completions and `onAuthChange` are invoked on the
/// main thread.
class AuthProviding {
public:
    virtual ~AuthProviding() = default;

    /// Called whenever the signed-in user changes.
    std::function<void()> onAuthChange;

    virtual bool isSignedIn() const = 0;
    virtual std::optional<QString> currentUserEmail() const = 0;
    /// Whether the session kept from an earlier run is still being read: from bootstrap() until
    /// the first report of the user (signed in or not).
    virtual bool isRestoring() const = 0;
    /// Configures the identity platform and starts following the signed-in user.
    virtual void bootstrap() = 0;
    /// Runs the interactive sign-in; `done` gets nothing on success, or why it failed.
    virtual void signIn(std::function<void(std::optional<Failure>)> done) = 0;
    /// Ends the session here and wherever it is kept, then reports no user; or says why it
    /// could not.
    virtual std::optional<Failure> signOut() = 0;
    /// A current ID token, or why there is none.
    virtual void idToken(std::function<void(TokenResult)> done) = 0;
};

} // namespace quillmark

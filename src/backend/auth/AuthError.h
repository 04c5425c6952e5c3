/*
 * Maps each of the identity service's own failures to a Failure carrying the text the user sees.
 */
#pragma once

#include "core/Failure.h"

namespace quillmark {

/// The identity service's own failures, each with the text the user is shown.
enum class AuthError { googleProviderNotEnabled, missingGoogleIDToken, notSignedIn };

inline Failure failure(AuthError error)
{
    switch (error) {
    case AuthError::googleProviderNotEnabled:
        return {QStringLiteral(
            "Google sign-in isn't configured yet. Enable the Google provider in the Firebase "
            "console (Authentication \u2192 Sign-in method), then re-download "
            "GoogleService-Info.plist so it includes CLIENT_ID.")};
    case AuthError::missingGoogleIDToken:
        return {QStringLiteral("Google sign-in didn't return an ID token. Please try again.")};
    case AuthError::notSignedIn:
        // Breaking out lets the final return serve as the fallback too, so a value outside the
        // enum also yields the not-signed-in text.
        break;
    }
    return {QStringLiteral("Not signed in.")};
}

} // namespace quillmark

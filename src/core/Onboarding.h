#pragma once

namespace quillmark {

/// Whether the panel presents the onboarding sheet. It asks when it is shown and each time the
/// user becomes signed in: the sheet comes once per machine, after the first sign-in, until it is
/// finished.
constexpr bool presentsOnboarding(bool isSignedIn, bool didOnboard)
{
    return isSignedIn && !didOnboard;
}

} // namespace quillmark

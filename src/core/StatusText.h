#pragma once

#include <QString>

/// Every text the status line can show.
namespace quillmark::StatusText {

inline QString signInToBegin()
{
    return QStringLiteral("Sign in to begin");
}
inline QString ready()
{
    return QStringLiteral("Ready");
}
inline QString listening()
{
    return QStringLiteral("Listening\u2026");
}
inline QString thinking()
{
    return QStringLiteral("Thinking\u2026");
}
inline QString noInputDevice()
{
    return QStringLiteral("No input audio device detected \u2014 plug in a microphone.");
}
inline QString didNotCatchThat()
{
    return QStringLiteral("I didn't catch that \u2014 check your microphone and try again.");
}
inline QString gatewayError(const QString& code, const QString& message)
{
    // Example: code "429" and message "Too many" give "Error [429]: Too many".
    return QStringLiteral("Error [") + code + QStringLiteral("]: ") + message;
}
inline QString notAuthorized()
{
    return QStringLiteral("Not authorized \u2014 sign in again");
}
inline QString disconnected(const QString& message)
{
    return QStringLiteral("Disconnected: ") + message;
}
inline QString micError(const QString& description)
{
    return QStringLiteral("Mic error: ") + description;
}
inline QString signInFailed(const QString& description)
{
    return QStringLiteral("Sign-in failed: ") + description;
}
/// A text the agent asked for could not be typed.
inline QString couldNotType(const QString& reason)
{
    // Reasons such as TextInjecting::signedOutText() begin in lowercase and end with a period,
    // giving "Couldn't type: you signed out before it was done."
    return QStringLiteral("Couldn't type: ") + reason;
}
/// Keys the agent asked for could not be pressed.
inline QString couldNotPressKeys(const QString& reason)
{
    return QStringLiteral("Couldn't press the keys: ") + reason;
}

} // namespace quillmark::StatusText

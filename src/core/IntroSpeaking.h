#pragma once

#include <QString>

namespace quillmark {

/// The speech synthesizer that speaks the sign-in introduction. Main thread.
class IntroSpeaking {
public:
    virtual ~IntroSpeaking() = default;

    /// Speaks `text` with a voice for `language` (a BCP 47 tag such as "en-US") at `rateFactor`
    /// times the default speaking rate.
    virtual void speak(const QString& text, const QString& language, double rateFactor) = 0;
    virtual bool isSpeaking() = 0;
    /// Stops at once, not at a word boundary.
    virtual void stopImmediately() = 0;
};

} // namespace quillmark

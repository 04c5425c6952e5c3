#pragma once

#include "backend/KeyAction.h"

#include <QList>
#include <QString>

namespace quillmark {

/// Typing and key presses into the application in front (never into Quillmark). Main thread.
class TextInjecting {
public:
    virtual ~TextInjecting() = default;

    /// Puts a non-empty text into the frontmost other application.
    virtual void typeText(const QString& text) = 0;
    /// Presses the keys in order.
    virtual void performKeys(const QList<KeyAction>& actions) = 0;
    /// Whether synthetic input is possible; with `prompt`, tells the user why not.
    virtual bool ensureAccessibilityPermission(bool prompt) = 0;
};

} // namespace quillmark

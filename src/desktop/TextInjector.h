#pragma once

#include "core/Scheduler.h"
#include "core/TextInjecting.h"
#include "desktop/InputPorts.h"

#include <functional>

namespace quillmark {

/// Puts the agent's output into the application the user works in: short texts are typed
/// character by character, long ones pasted through the clipboard, which is restored after;
/// named keys are pressed with their modifiers. Never types into Quillmark's own windows: the
/// last window the user worked in is brought back first. Main thread; typing blocks it for its
/// duration (2 ms a character, 4 ms a key press).
class TextInjector final : public TextInjecting {
public:
    static constexpr int pasteThreshold = 200; ///< characters (grapheme clusters)
    static constexpr std::chrono::milliseconds interCharDelay{2};
    static constexpr std::chrono::milliseconds interKeyDelay{4};
    static constexpr std::chrono::milliseconds clipboardRestoreDelay{150};
    static constexpr std::chrono::milliseconds activationTimeout{200};

    /// `pause` waits between events (a real sleep in production).
    using Pause = std::function<void(std::chrono::milliseconds)>;

    TextInjector(KeyboardPort& keyboard, ClipboardPort& clipboard, FocusPort& focus,
                 Scheduler& scheduler, Pause pause);

    void typeText(const QString& text) override;
    void performKeys(const QList<KeyAction>& actions) override;
    bool ensureAccessibilityPermission(bool prompt) override;

    /// The text shown when synthetic input is not possible.
    static QString unavailableText();
    /// Called with `unavailableText()` when asked to prompt and input is unavailable.
    std::function<void(const QString& message)> onPrompt;

private:
    void focusExternalTargetIfNeeded();
    void typeCharacters(const QStringList& clusters);
    void pasteViaClipboard(const QString& text);

    KeyboardPort& m_keyboard;
    ClipboardPort& m_clipboard;
    FocusPort& m_focus;
    Scheduler& m_scheduler;
    Pause m_pause;
    Timer m_restore;
    std::optional<ClipboardContent> m_pendingRestore;
};

/// The grapheme clusters of `text`: what a reader calls its characters.
QStringList graphemeClusters(const QString& text);

} // namespace quillmark

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quillmark {

/// Modifier keys held for a key press.
enum class KeyModifier : unsigned { none = 0, shift = 1, control = 2, alt = 4 };
inline KeyModifier operator|(KeyModifier a, KeyModifier b)
{
    return KeyModifier(unsigned(a) | unsigned(b));
}
inline bool has(KeyModifier set, KeyModifier one)
{
    return (unsigned(set) & unsigned(one)) != 0;
}

/// Synthetic key events into the window that has the keyboard focus. Main thread; each call
/// returns once its events are sent.
class KeyboardPort {
public:
    virtual ~KeyboardPort() = default;
    /// Whether synthetic input is possible at all.
    virtual bool isAvailable() = 0;
    /// Presses and releases the key with `keysym`, holding `modifiers`.
    virtual void pressKey(quint32 keysym, KeyModifier modifiers) = 0;
    /// Types one character (a grapheme cluster) so that exactly it arrives, whatever the layout.
    virtual void typeCharacter(const QString& cluster) = 0;
    /// Told the characters of a text before they are typed one by one, so that what they need
    /// can be made ready at once.
    virtual void prepareCharacters(const QStringList& clusters) { Q_UNUSED(clusters); }
};

/// Everything the clipboard held: each format's MIME type and bytes, in order.
using ClipboardContent = QList<QPair<QString, QByteArray>>;

/// The clipboard. Main thread.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    /// What the clipboard holds now; nothing when it has no content at all.
    virtual std::optional<ClipboardContent> snapshot() = 0;
    virtual void setText(const QString& text) = 0;
    /// Whether the clipboard still holds what `setText` put there last.
    virtual bool holdsOwnText() = 0;
    /// Puts `content` back; nothing or an empty content leaves the clipboard empty.
    virtual void restore(const std::optional<ClipboardContent>& content) = 0;
};

/// Which window has the focus, and bringing back the one the user worked in. Main thread.
class FocusPort {
public:
    virtual ~FocusPort() = default;
    /// Whether one of Quillmark's own windows is active.
    virtual bool ownWindowIsActive() = 0;
    /// Takes the keyboard focus from Quillmark's own windows.
    virtual void releaseOwnFocus() = 0;
    /// Activates the last active window that was not Quillmark's; false when there is none
    /// (any more).
    virtual bool activateLastExternal() = 0;
    /// Waits, servicing the event loop, until a window that is not Quillmark's is active or
    /// `timeout` has passed.
    virtual void waitForExternalFocus(std::chrono::milliseconds timeout) = 0;
    /// The window class of the active window (e.g. "XTerm"), empty when unknown.
    virtual QString activeWindowClass() = 0;
};

} // namespace quillmark

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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

/// What a keyboard could not type, and why.
struct Untyped {
    int characters = 0; ///< characters (grapheme clusters) not typed, or not in full
    int keys = 0;       ///< key presses not made
    QString reason;
};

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
    /// What could not be typed since the last call.
    virtual Untyped takeUntyped() { return {}; }
};

/// Everything a selection held: each format's MIME type and bytes, in order.
using ClipboardContent = QList<QPair<QString, QByteArray>>;

/// The two selections a paste can come from: the clipboard (Ctrl+V) and the primary selection
/// (what is selected; pasted with Shift+Insert or the middle button).
enum class Selection { clipboard, primary };

/// The clipboard and the primary selection. Main thread.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    /// The longest a snapshot waits for the program that holds the selection, unless told.
    static constexpr std::chrono::milliseconds snapshotBudget{1000};

    /// What `selection` holds now, its data formats only (never the protocol's bookkeeping such
    /// as the list of targets); empty when it has no content at all. Waits for the program that
    /// holds it until `deadline`, keeping what it answered by then; nothing when that program
    /// did not answer at all, so that what it holds could not be saved.
    std::optional<ClipboardContent>
    snapshot(Selection selection, const QDeadlineTimer& deadline = QDeadlineTimer(snapshotBudget))
    {
        return readSelection(selection, deadline);
    }
    virtual void setText(Selection selection, const QString& text) = 0;
    /// Whether `selection` still holds what `setText` put there last.
    virtual bool holdsOwnText(Selection selection) = 0;
    /// Puts `content` back; nothing or an empty content leaves `selection` empty.
    virtual void restore(Selection selection, const std::optional<ClipboardContent>& content) = 0;

protected:
    /// `snapshot`.
    virtual std::optional<ClipboardContent> readSelection(Selection selection,
                                                          const QDeadlineTimer& deadline) = 0;
};

/// A window of the display (an X window id); 0 is none.
using WindowId = unsigned long;

/// Which window has the focus, and bringing back the one the user worked in. Main thread.
class FocusPort {
public:
    virtual ~FocusPort() = default;
    /// Whether one of Quillmark's own windows is active.
    virtual bool ownWindowIsActive() = 0;
    /// Whether a window that is not Quillmark's is active, so that keys reach it. (Between two
    /// windows, or on the bare desktop, neither is.)
    virtual bool otherWindowIsActive() = 0;
    /// The active window now; 0 when none is.
    virtual WindowId activeWindow() = 0;
    /// Whether `window` is the active window and keys go to it (the input focus is not in one of
    /// Quillmark's own windows meanwhile). With 0: no window is active, and the keys go to none
    /// of Quillmark's.
    virtual bool keysReach(WindowId window) = 0;
    /// The top-level window keys go to now (the one that holds the input focus, or holds the
    /// window that does); 0 when none. It changes as soon as another window gets the keys,
    /// whatever the window manager says is active meanwhile.
    virtual WindowId keyboardWindow() = 0;
    /// Takes the keyboard focus from Quillmark's own windows.
    virtual void releaseOwnFocus() = 0;
    /// Asks for the last active window that was not Quillmark's to be activated, and returns it;
    /// 0 when there is none (any more). The window manager answers later: `onActiveWindowChange`.
    virtual WindowId activateLastExternal() = 0;
    /// The window class of the active window (e.g. "XTerm"), empty when unknown.
    virtual QString activeWindowClass() = 0;

    /// Called on the main thread after another window became active.
    std::function<void()> onActiveWindowChange;
};

} // namespace quillmark

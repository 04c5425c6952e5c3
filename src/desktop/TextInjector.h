#pragma once

#include "core/Scheduler.h"
#include "core/TextInjecting.h"
#include "desktop/InputPorts.h"

#include <array>
#include <deque>
#include <functional>

namespace quillmark {

/// Puts the agent's output into the application the user works in: short texts are typed
/// character by character, long ones pasted through the clipboard, which is restored after;
/// named keys are pressed with their modifiers. When a program holds the clipboard but does not
/// say in time what it holds, a long text is typed too, rather than lose the user's clipboard.
/// Never types into Quillmark's own windows: the last window the user worked in is brought back
/// first, and when the window manager does not bring that very window back in time (or brings
/// another one) nothing is typed and the request fails. A request keeps to the window it started
/// in: when another window comes to the front while it sends, it stops there and fails, and so do
/// the requests queued behind it, which were meant for that window too. A request whose last key
/// was sent has succeeded, whatever that key does to its window.
///
/// Requests wait in a queue and run one at a time, in order. The characters of a text are typed
/// in one go, 2 ms apart (`pause`: a real sleep in production, so a text of 199 characters holds
/// the main thread for about half a second; characters missing from the layout keep their spare
/// keycodes meanwhile). Key presses, whose repeat count the gateway chooses, are paced through the
/// scheduler, 4 ms apart, so the main thread does not sleep through them. A paste lasts until its
/// clipboard is put back, so that the next request neither overwrites what is being pasted nor
/// overtakes it. Main thread.
class TextInjector final : public TextInjecting {
public:
    static constexpr int pasteThreshold = 200; ///< characters (grapheme clusters)
    static constexpr std::chrono::milliseconds interCharDelay{2};
    static constexpr std::chrono::milliseconds interKeyDelay{4};
    static constexpr std::chrono::milliseconds clipboardRestoreDelay{150};
    /// The longest wait for the window manager to bring the user's window back. A busy machine
    /// can take several tenths of a second to answer.
    static constexpr std::chrono::milliseconds activationTimeout{1000};
    /// The most presses one key action makes, whatever repeat count it asks for: 500 presses,
    /// two seconds of pressing. Enough to delete or move over a long paragraph; a count beyond
    /// it is a mistake that would otherwise keep the keyboard busy for hours.
    static constexpr int maxRepeatCount = 500;
    /// The most presses one key request makes, its actions together: 1000 presses, four seconds
    /// of pressing. A request that asks for more is refused whole (nothing is pressed), rather
    /// than cut short somewhere in the middle of what it meant to do.
    static constexpr int maxPressesPerRequest = 1000;

    /// Waits between typed characters.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    TextInjector(KeyboardPort& keyboard, ClipboardPort& clipboard, FocusPort& focus,
                 Scheduler& scheduler, Pause pause);
    ~TextInjector() override;
    TextInjector(const TextInjector&) = delete;
    TextInjector& operator=(const TextInjector&) = delete;

    void typeText(const QString& text, Done done) override;
    void performKeys(const QList<KeyAction>& actions, Done done) override;
    bool ensureAccessibilityPermission(bool prompt) override;
    void cancelPending(const Failure& reason) override;

    /// Whether every request has been carried out, a paste's clipboard put back included.
    bool isIdle() const { return m_queue.empty(); }
    /// Whether a paste's clipboard is still waiting to be put back.
    bool isRestoringClipboard() const { return m_phase == Phase::restoring; }

    /// The text shown when synthetic input is not possible.
    static QString unavailableText();
    /// Why a request failed: there is no synthetic input on this display.
    static QString noSyntheticInputText();
    /// Why a request failed: the user's window did not come back in time.
    static QString targetDidNotReturnText();
    /// Why a request failed: Quillmark is in front and no other window can be brought back.
    static QString noTargetText();
    /// Why a request failed: the keyboard could not type all of it.
    static QString untypedText(const Untyped& untyped);
    /// Why a request failed: another window came to the front, before or while it was sent.
    static QString focusMovedText();
    /// Why a key request failed: it asked for more than `maxPressesPerRequest` presses.
    static QString tooManyPressesText(qint64 presses);
    /// Called with `unavailableText()` when asked to prompt and input is unavailable.
    std::function<void(const QString& message)> onPrompt;

private:
    /// One type or key request and how far it has got.
    struct Request {
        enum class Kind { type, paste, keys };
        struct KeyRun {
            quint32 keysym = 0;
            KeyModifier modifiers = KeyModifier::none;
            int presses = 1;
        };
        Kind kind = Kind::type;
        QStringList characters;  ///< type: the grapheme clusters
        QString text;            ///< paste
        QList<KeyRun> keys;      ///< keys
        qsizetype next = 0;      ///< the next key run
        int pressed = 0;         ///< presses made of the current key run
        WindowId window = 0;     ///< the window brought back for it
        WindowId keysWindow = 0; ///< the window its keys went to when it began to send
        Done done;
    };
    /// What the request at the front of the queue is doing.
    enum class Phase { idle, awaitingFocus, sending, restoring };

    void enqueue(Request request);
    void runQueue();
    void begin();
    void activeWindowChanged();
    void focusDeadlinePassed();
    void startSending();
    /// Whether keys still go where the request's first ones went.
    bool keysStayPut(const Request& request);
    void sendNext();
    void typeCharacters(const Request& request);
    void finish(std::optional<Failure> failure);
    /// Fails the front request because its window went, and the requests queued behind it.
    void abandon(const Failure& reason);
    void paste(Request& request);
    void restoreClipboard();

    KeyboardPort& m_keyboard;
    ClipboardPort& m_clipboard;
    FocusPort& m_focus;
    Scheduler& m_scheduler;
    Pause m_pauseBetweenCharacters;

    std::deque<Request> m_queue;
    Phase m_phase = Phase::idle;
    bool m_running = false;
    bool m_closing = false;
    Timer m_focusDeadline;
    Timer m_keyPause;

    struct Saved {
        bool taken = false;
        std::optional<ClipboardContent> content;
    };
    std::array<Saved, 2> m_saved; ///< by Selection
    Timer m_restore;
};

/// The grapheme clusters of `text`: what a reader calls its characters.
QStringList graphemeClusters(const QString& text);

} // namespace quillmark

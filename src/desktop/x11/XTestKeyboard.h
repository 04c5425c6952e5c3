#pragma once

#include "desktop/InputPorts.h"
#include "desktop/KeyEventReaders.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace quillmark {

class SpareKeycodes;
class WindowPings;
class XkbKeymap;

/// Synthetic key events through the X server's XTEST extension, on a connection of its own.
///
/// A character on the keyboard map is pressed with its keycode, in the group (layout) that has
/// it, holding the Shift or AltGr its level needs; while typing, the group is locked to that one
/// and Caps Lock and the other locked modifiers (but Num Lock) are cleared, and afterwards both
/// are put back as they were, so the exact text arrives whatever layout and lock state the
/// user has. A character the map does not have is typed on a spare keycode bound to it (see
/// `SpareKeycodes`); the characters of a text are bound together before it is typed, and a
/// binding stays until every window that was sent events on it has handled them (see
/// `KeyEventReaders`): only then is a spare rebound or the map put back.
///
/// The map is read once after each change of it, and every event of the connection is read and
/// handled as it comes. Main thread; typing blocks it, and so does a rebinding that must wait
/// for a window to catch up.
class XTestKeyboard final : public KeyboardPort {
public:
    XTestKeyboard();
    ~XTestKeyboard() override;
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isAvailable() override { return m_display && m_xtest && m_xkb; }
    void pressKey(quint32 keysym, KeyModifier modifiers) override;
    void typeCharacter(const QString& cluster) override;
    void prepareCharacters(const QStringList& clusters) override;

    /// How often the keyboard map was read (for tests and measurements).
    int keymapReads() const;
    /// Events that arrived on the connection and are not handled yet.
    int queuedEvents() const;
    /// How many spare keycodes are bound now.
    int lentKeycodes() const;

private:
    /// One key stroke of a character: by its character where it has one, else by key symbol.
    struct Stroke {
        char32_t character = 0;
        unsigned long keysym = 0;
    };
    struct Key {
        unsigned keycode = 0;
        int group = -1;         ///< -1: any group (a spare keycode)
        unsigned modifiers = 0; ///< real modifier mask to hold
        bool spare = false;
    };
    /// The user's groups while typing has changed them.
    struct SavedState {
        int lockedGroup = 0;
        int latchedGroup = 0;
    };

    static std::vector<Stroke> strokesFor(const QString& cluster);
    void refresh();
    std::optional<Key> find(const Stroke& stroke);
    std::vector<unsigned long> upcoming(unsigned long first) const;
    void bindSpare(unsigned long keysym);
    void advancePlan(unsigned long keysym);
    void type(const Key& key, KeyModifier modifiers);

    void beginTyping();
    void finishTyping();
    void useGroup(int group);

    void readEvents();
    void waitUntilRead();
    void releaseWhenRead();

    Display* m_display = nullptr;
    bool m_xtest = false;
    bool m_xkb = false;
    int m_xkbEvent = 0;
    std::unique_ptr<XkbKeymap> m_keymap;
    std::unique_ptr<SpareKeycodes> m_spares;
    bool m_mapChanged = false;
    KeyEventReaders m_readers;
    std::unique_ptr<WindowPings> m_pings;

    std::vector<unsigned long> m_plan; ///< the text's symbols on spare keycodes, in order
    size_t m_planAt = 0;               ///< the next of them to type

    bool m_typing = false;
    SavedState m_saved;
    int m_group = 0;
    unsigned m_clearedLocked = 0;  ///< locked modifiers cleared for the typing
    unsigned m_clearedLatched = 0; ///< latched modifiers cleared for the typing

    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_finishTimer; ///< the end of a run of typing: the next turn of the event loop
    QTimer m_limitTimer;  ///< the next time a window is taken as done without an answer
};

} // namespace quillmark

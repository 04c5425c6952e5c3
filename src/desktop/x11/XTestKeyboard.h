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
/// A character on the keyboard map is pressed with its keycode, holding the Shift or AltGr that
/// its level needs with the locks as the user has them (with Caps Lock on, an "a" is Shift and
/// the A key). The user's keyboard is never left changed, however the program ends: a key of
/// another group than the active one is pressed with that group locked for the key alone, and
/// the rare key that no held modifier brings to its level (or whose letter some clients would
/// capitalise and others not) with the locked modifiers in its way lifted for it alone; each is
/// put back in the same batch of requests as the key, which reaches the server whole or not at
/// all. A character the map does not have is typed on a spare keycode bound to it (see
/// `SpareKeycodes`, which records what it lends on the root window, and for which windows, so
/// that what a keyboard that ended left bound is given back by the next one); the characters of
/// a text are bound together before it is typed, and a binding stays until every window that
/// was sent events on it has handled them (see `KeyEventReaders`): only then is a spare rebound
/// or the map put back. Keys that a keyboard which ended left for a window still there are taken
/// over at the start and kept, as if bound here, until that window has read them: other free
/// keycodes serve meanwhile. Keys that other keyboards have lent are not taken for keys of the
/// layout.
///
/// The map is read once after each change of it, and every event of the connection is read and
/// handled as it comes. Main thread; typing blocks it, and so does a rebinding that must wait
/// for a window to catch up (at most `KeyEventReaders::textWaitLimit` in all for one text). A
/// window that has not caught up by then keeps its spares: the rest of the text is not typed and
/// counted in `Untyped`.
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
    Untyped takeUntyped() override;

    /// Gives the spare keycodes back once the windows have read their events (waiting within
    /// what is left of the last text's limit); false when a window that this keyboard typed on
    /// them has not, and they stay bound for it (see `keysLeftText`). Keys taken over at the
    /// start for a window that this keyboard sent nothing on them stay as quietly as they came.
    /// Called by the destructor if not before. Main thread.
    bool putBack();

    /// Why characters could not be typed: no keycode is free for those the layout lacks.
    static QString noFreeKeycodeText();
    /// Why the rest of a text was not typed: the window did not read the events on the spare
    /// keycodes within the text's limit, and they could not be rebound.
    static QString keysNotTakenText();
    /// What `putBack` left: `keys` spare keycodes still bound for a window.
    static QString keysLeftText(int keys);

    /// How often the keyboard map was read (for tests and measurements).
    int keymapReads() const;
    /// Events that arrived on the connection and are not handled yet.
    int queuedEvents() const;
    /// How many spare keycodes are bound now.
    int lentKeycodes() const;
    /// How many keys were pressed so far (a character may take more than one).
    int strokes() const;

private:
    /// One key stroke of a character: by its character where it has one, else by key symbol.
    struct Stroke {
        char32_t character = 0;
        unsigned long keysym = 0;
    };
    struct Key {
        unsigned keycode = 0;
        int group = -1;         ///< the group that must be active; -1: any (a spare keycode)
        int level = 0;          ///< the level with the symbol
        unsigned modifiers = 0; ///< real modifiers that give the level with nothing locked
        bool spare = false;
    };

    static std::vector<Stroke> strokesFor(const QString& cluster);
    void refresh();
    void readState();
    static Key spareKey(unsigned keycode, int level);
    std::optional<Key> find(const Stroke& stroke);
    bool strike(const Stroke& stroke, KeyModifier modifiers);
    std::vector<unsigned long> upcoming(unsigned long first) const;
    void bindSpare(unsigned long keysym);
    void advancePlan(unsigned long keysym);
    bool type(const Key& key, KeyModifier modifiers);

    void beginTyping();
    void finishTyping();

    void countUntyped(int& count);
    void readEvents();
    /// Blocks until every window has read its events on spare keycodes; false when the text's
    /// limit came first and a window has not.
    bool waitUntilRead();
    void releaseWhenRead();

    Display* m_display = nullptr;
    bool m_xtest = false;
    bool m_xkb = false;
    int m_xkbEvent = 0;
    std::unique_ptr<XkbKeymap> m_keymap;
    std::unique_ptr<SpareKeycodes> m_spares;
    bool m_mapChanged = true; ///< also: the record of lent keycodes is not read yet
    KeyEventReaders m_readers;
    std::unique_ptr<WindowPings> m_pings;

    std::vector<unsigned long> m_plan; ///< the text's symbols on spare keycodes, in order
    size_t m_planAt = 0;               ///< the next of them to type

    bool m_typing = false;
    bool m_stalled = false; ///< a window keeps the spares: the text under way stops
    bool m_putBack = false;
    int m_keysLeft = 0;                     ///< spare keycodes left bound by putBack
    std::vector<unsigned long> m_typedInto; ///< windows sent events on spares since they were bound
    int m_strokes = 0;
    int m_groupOffset = 0;    ///< what held and latched groups add to the locked one
    int m_lockedGroup = 0;    ///< the user's
    unsigned m_modifiers = 0; ///< effective
    unsigned m_lockedModifiers = 0;
    int m_group = 0; ///< effective
    Untyped m_untyped;

    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_finishTimer; ///< the end of a run of typing: the next turn of the event loop
    QTimer m_limitTimer;  ///< the next time a window is taken as done without an answer
};

} // namespace quillmark

#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quillmark {

/// Which windows may still read key events that were typed on a spare keycode, bound to a
/// character for the occasion. A toolkit looks a key event's symbol up in the keyboard map as it
/// is when it handles the event, not as it was when the event was made: a spare keycode must
/// keep its binding until every window that was sent events on it has handled them.
///
/// A window that answers the window manager's ping (`_NET_WM_PING`) is asked: the answer comes
/// once its toolkit has handled every event before the question, and until it comes the window
/// may still read them, however long it takes. A window that cannot be asked is given
/// `unaskableHold` after its last such event and taken as done then.
///
/// While a text is typed, a rebinding waits with the main thread blocked: those waits are
/// bounded. A window that does not answer within `answerLimit` (hung) is not waited for, a
/// window taken as done by its hold is not waited for again in the same text, and the waits of
/// one text come to `textWaitLimit` at most, after which the windows still reading are given up
/// on for the rest of the text. A window given up on still holds its spare keycodes: they are
/// not rebound while it may read them (`givenUpUnread`). Plain logic: the caller sends the
/// questions and passes in the time.
class KeyEventReaders {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    static constexpr std::chrono::milliseconds answerLimit{5000};
    static constexpr std::chrono::milliseconds unaskableHold{1000};
    /// The longest that one text waits for windows in all. Two seconds: more than a toolkit
    /// takes to load the fonts of a script it has not shown yet (about a second, the longest
    /// pause seen in a window that works), less than a user takes a frozen program for a hung
    /// one. A text of 199 characters otherwise takes about half a second.
    static constexpr std::chrono::milliseconds textWaitLimit{2000};

    struct Question {
        unsigned long window = 0;
        std::uint32_t id = 0;
    };

    /// Questions are numbered from `firstId`, to keep them apart from other clients' pings.
    explicit KeyEventReaders(std::uint32_t firstId) : m_nextId(firstId) {}

    /// Key events on spare keycodes went to `window` (0 when the focus is on no window in
    /// particular); `canAsk`: it answers pings.
    void sent(unsigned long window, bool canAsk, TimePoint now);
    /// The questions to send now: one to each window that can be asked and has events that no
    /// question on its way covers.
    std::vector<Question> questionsToAsk(TimePoint now);
    /// The answer to question `id` from `window` arrived.
    void answered(unsigned long window, std::uint32_t id);
    /// `window` is gone: it reads nothing more.
    void gone(unsigned long window);
    /// Whether every window has handled its events, or is taken as done.
    bool allRead(TimePoint now);
    /// When `allRead` turns true without an answer (a window that cannot be asked is taken as
    /// done), while something is unread.
    std::optional<TimePoint> nextLimit() const;
    /// Whether `window` may still read events it was sent (it has not read them, nor is it
    /// taken as done).
    bool mayRead(unsigned long window, TimePoint now);
    /// Whether a question is on its way to `window`.
    bool isAsked(unsigned long window) const;
    /// Whether any question is on its way.
    bool awaitingAnswers() const;

    /// A text begins: every window may be waited for again, and the text's waits start from
    /// nothing.
    void beginText();
    /// A wait of the text begins at `now` (the keyboard blocks until it is over).
    void beginWait(TimePoint now);
    /// Whether the wait may end: every window has handled its events, is taken as done or was
    /// given up on before in this text; or the text has waited `textWaitLimit` in all. The
    /// windows still reading when it ends are given up on for the rest of the text.
    bool waitIsOver(TimePoint now);
    /// When the wait is over at the latest, unless answers come first.
    TimePoint waitLimit() const;
    /// Whether a window that is not waited for (given up on in this text, or hung) has events
    /// it has not read yet: the spare keycodes must keep their bindings for it.
    bool givenUpUnread(TimePoint now);

private:
    struct Reader {
        bool canAsk = false;
        std::uint64_t sentUpTo = 0; ///< the last event sent to it
        TimePoint lastSent;
        std::uint64_t readUpTo = 0;       ///< events it has certainly handled
        std::optional<Question> question; ///< on its way
        std::uint64_t askedUpTo = 0;      ///< what that question covers
        TimePoint askedAt;
    };
    bool isDone(const Reader& reader, TimePoint now) const;
    bool isHung(const Reader& reader, TimePoint now) const;
    bool isWaitedFor(unsigned long window, const Reader& reader, TimePoint now) const;
    std::optional<TimePoint> limitOf(const Reader& reader) const;
    void dropDone(TimePoint now);
    bool isGivenUp(unsigned long window) const;

    std::map<unsigned long, Reader> m_readers;
    std::vector<unsigned long> m_givenUp; ///< in the text under way
    Clock::duration m_waited{};           ///< by the text under way
    TimePoint m_waitStart;
    std::uint64_t m_sequence = 0;
    std::uint32_t m_nextId;
};

} // namespace quillmark

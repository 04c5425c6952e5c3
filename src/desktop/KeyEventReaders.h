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
/// once its toolkit has handled every event before the question. A window that cannot be asked
/// is given `unaskableHold` after its last such event; one that does not answer within
/// `answerLimit` (hung) is taken as done then. Plain logic: the caller sends the questions and
/// passes in the time.
class KeyEventReaders {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    static constexpr std::chrono::milliseconds answerLimit{5000};
    static constexpr std::chrono::milliseconds unaskableHold{1000};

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
    /// When `allRead` turns true without an answer, while something is unread.
    std::optional<TimePoint> nextLimit() const;
    /// Whether a question is on its way to `window`.
    bool isAsked(unsigned long window) const;
    /// Whether any question is on its way.
    bool awaitingAnswers() const;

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

    std::map<unsigned long, Reader> m_readers;
    std::uint64_t m_sequence = 0;
    std::uint32_t m_nextId;
};

} // namespace quillmark

#include "desktop/KeyEventReaders.h"

#include <algorithm>

namespace quillmark {

void KeyEventReaders::sent(unsigned long window, bool canAsk, TimePoint now)
{
    Reader& reader = m_readers[window];
    reader.canAsk = canAsk && window != 0;
    reader.sentUpTo = ++m_sequence;
    reader.lastSent = now;
}

std::vector<KeyEventReaders::Question> KeyEventReaders::questionsToAsk(TimePoint now)
{
    std::vector<Question> questions;
    for (auto& [window, reader] : m_readers) {
        if (!reader.canAsk || reader.readUpTo >= reader.sentUpTo)
            continue;
        if (reader.question && reader.askedUpTo >= reader.sentUpTo)
            continue; // the question on its way covers everything
        // A newer question replaces one on its way: its answer covers more.
        reader.question = Question{window, m_nextId++};
        reader.askedUpTo = reader.sentUpTo;
        reader.askedAt = now;
        questions.push_back(*reader.question);
    }
    return questions;
}

void KeyEventReaders::answered(unsigned long window, std::uint32_t id)
{
    const auto found = m_readers.find(window);
    if (found == m_readers.end())
        return;
    Reader& reader = found->second;
    if (!reader.question || reader.question->id != id)
        return; // a stray or an outdated answer
    reader.readUpTo = std::max(reader.readUpTo, reader.askedUpTo);
    reader.question.reset();
    if (reader.readUpTo >= reader.sentUpTo)
        m_readers.erase(found);
}

void KeyEventReaders::gone(unsigned long window)
{
    m_readers.erase(window);
}

bool KeyEventReaders::isDone(const Reader& reader, TimePoint now) const
{
    if (reader.readUpTo >= reader.sentUpTo)
        return true;
    // A window that can be asked has read only once it answers: one that is hung may still
    // read its events when it comes back, with the map as it is then.
    return !reader.canAsk && now >= reader.lastSent + unaskableHold;
}

bool KeyEventReaders::isHung(const Reader& reader, TimePoint now) const
{
    // The question covering the last event went unanswered for too long.
    return reader.canAsk && reader.question && reader.askedUpTo >= reader.sentUpTo &&
           now >= reader.askedAt + answerLimit;
}

bool KeyEventReaders::isWaitedFor(unsigned long window, const Reader& reader, TimePoint now) const
{
    return !isGivenUp(window) && !isHung(reader, now);
}

std::optional<KeyEventReaders::TimePoint> KeyEventReaders::limitOf(const Reader& reader) const
{
    if (!reader.canAsk)
        return reader.lastSent + unaskableHold;
    if (reader.question && reader.askedUpTo >= reader.sentUpTo)
        return reader.askedAt + answerLimit;
    return std::nullopt;
}

void KeyEventReaders::dropDone(TimePoint now)
{
    std::erase_if(m_readers, [&](const auto& entry) {
        if (!isDone(entry.second, now))
            return false;
        // Taken as done without having read: not waited for again in this text.
        if (entry.second.readUpTo < entry.second.sentUpTo && !isGivenUp(entry.first))
            m_givenUp.push_back(entry.first);
        return true;
    });
}

bool KeyEventReaders::isGivenUp(unsigned long window) const
{
    return std::find(m_givenUp.begin(), m_givenUp.end(), window) != m_givenUp.end();
}

bool KeyEventReaders::allRead(TimePoint now)
{
    dropDone(now);
    return m_readers.empty();
}

std::optional<KeyEventReaders::TimePoint> KeyEventReaders::nextLimit() const
{
    std::optional<TimePoint> next;
    for (const auto& [window, reader] : m_readers) {
        // Only a window that cannot be asked is taken as done by a limit.
        if (reader.canAsk)
            continue;
        const TimePoint limit = reader.lastSent + unaskableHold;
        if (!next || limit < *next)
            next = limit;
    }
    return next;
}

void KeyEventReaders::beginText()
{
    m_givenUp.clear();
    m_waited = {};
}

void KeyEventReaders::beginWait(TimePoint now)
{
    m_waitStart = now;
}

bool KeyEventReaders::waitIsOver(TimePoint now)
{
    dropDone(now);
    const bool waiting = std::any_of(m_readers.begin(), m_readers.end(), [&](const auto& entry) {
        return isWaitedFor(entry.first, entry.second, now);
    });
    if (waiting && now < waitLimit())
        return false;
    m_waited = std::min<Clock::duration>(m_waited + (now - m_waitStart), textWaitLimit);
    m_waitStart = now;
    for (const auto& [window, reader] : m_readers) {
        if (!isGivenUp(window))
            m_givenUp.push_back(window);
    }
    return true;
}

KeyEventReaders::TimePoint KeyEventReaders::waitLimit() const
{
    TimePoint limit = m_waitStart + (textWaitLimit - m_waited);
    for (const auto& [window, reader] : m_readers) {
        if (!isWaitedFor(window, reader, m_waitStart))
            continue; // not waited for, or hung before the wait began
        if (const std::optional<TimePoint> own = limitOf(reader); own && *own < limit)
            limit = *own;
    }
    return limit;
}

bool KeyEventReaders::givenUpUnread(TimePoint now)
{
    dropDone(now);
    return std::any_of(m_readers.begin(), m_readers.end(), [&](const auto& entry) {
        return !isWaitedFor(entry.first, entry.second, now);
    });
}

bool KeyEventReaders::mayRead(unsigned long window, TimePoint now)
{
    dropDone(now);
    return m_readers.contains(window);
}

bool KeyEventReaders::isAsked(unsigned long window) const
{
    const auto found = m_readers.find(window);
    return found != m_readers.end() && found->second.question.has_value();
}

bool KeyEventReaders::awaitingAnswers() const
{
    return std::any_of(m_readers.begin(), m_readers.end(),
                       [](const auto& entry) { return entry.second.question.has_value(); });
}

} // namespace quillmark

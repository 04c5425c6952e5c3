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
    if (!reader.canAsk)
        return now >= reader.lastSent + unaskableHold;
    // Hung: the question covering the last event went unanswered for too long.
    return reader.question && reader.askedUpTo >= reader.sentUpTo &&
           now >= reader.askedAt + answerLimit;
}

bool KeyEventReaders::allRead(TimePoint now)
{
    std::erase_if(m_readers, [&](const auto& entry) { return isDone(entry.second, now); });
    return m_readers.empty();
}

std::optional<KeyEventReaders::TimePoint> KeyEventReaders::nextLimit() const
{
    std::optional<TimePoint> next;
    for (const auto& [window, reader] : m_readers) {
        std::optional<TimePoint> limit;
        if (!reader.canAsk)
            limit = reader.lastSent + unaskableHold;
        else if (reader.question && reader.askedUpTo >= reader.sentUpTo)
            limit = reader.askedAt + answerLimit;
        if (limit && (!next || *limit < *next))
            next = limit;
    }
    return next;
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

/*
 * Maps one utterance to a reply holding desktop events and a sentence to say. answer splits off
 * the first word as the verb, hands the lowercased, punctuation-free remaining words to press or
 * highlight, and builds type and remind events itself. Every branch that does not match falls
 * through to the help sentence with no events. The key and region tables are built once as statics
 * and nothing else is kept between calls.
 */
#include "CommandAgent.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <optional>

namespace quillmark::gateway::live {

namespace {

// The text as a sentence: a full stop unless it ends with a mark of its own.
QString sentence(const QString& text)
{
    // Only a trailing ".", "!" or "?" counts, so "Typed done!" stays as is while "Typed hi"
    // becomes "Typed hi.".
    static const QRegularExpression finalMark(QStringLiteral(R"([.!?]$)"));
    return finalMark.match(text).hasMatch() ? text : text + u'.';
}

// Spoken key names and the names the client's key table knows.
struct SpokenKey {
    QStringList words;
    QString key;
};

const QList<SpokenKey>& spokenKeys()
{
    // Entries are matched by whole word lists, so "back space" and "page up" take two words, while
    // "space" alone is its own entry; digit words map to digit characters, e.g. "seven" to "7",
    // and each letter a to z is its own word and key.
    static const QList<SpokenKey> keys = [] {
        QList<SpokenKey> list{
            {{QStringLiteral("escape")}, QStringLiteral("escape")},
            {{QStringLiteral("enter")}, QStringLiteral("enter")},
            {{QStringLiteral("return")}, QStringLiteral("return")},
            {{QStringLiteral("tab")}, QStringLiteral("tab")},
            {{QStringLiteral("space")}, QStringLiteral("space")},
            {{QStringLiteral("back"), QStringLiteral("space")}, QStringLiteral("backspace")},
            {{QStringLiteral("backspace")}, QStringLiteral("backspace")},
            {{QStringLiteral("delete")}, QStringLiteral("delete")},
            {{QStringLiteral("up")}, QStringLiteral("up")},
            {{QStringLiteral("down")}, QStringLiteral("down")},
            {{QStringLiteral("left")}, QStringLiteral("left")},
            {{QStringLiteral("right")}, QStringLiteral("right")},
            {{QStringLiteral("home")}, QStringLiteral("home")},
            {{QStringLiteral("end")}, QStringLiteral("end")},
            {{QStringLiteral("page"), QStringLiteral("up")}, QStringLiteral("pageup")},
            {{QStringLiteral("page"), QStringLiteral("down")}, QStringLiteral("pagedown")},
        };
        const QStringList digits{QStringLiteral("zero"),  QStringLiteral("one"),
                                 QStringLiteral("two"),   QStringLiteral("three"),
                                 QStringLiteral("four"),  QStringLiteral("five"),
                                 QStringLiteral("six"),   QStringLiteral("seven"),
                                 QStringLiteral("eight"), QStringLiteral("nine")};
        for (int i = 0; i < digits.size(); ++i)
            list.append({{digits[i]}, QString::number(i)});
        for (char16_t c = u'a'; c <= u'z'; ++c)
            list.append({{QString(QChar(c))}, QString(QChar(c))});
        return list;
    }();
    return keys;
}

// Several spoken words share one name: "control" and "ctrl" give "ctrl", "alt" and "option" give
// "alt".
std::optional<QString> modifierName(const QString& word)
{
    if (word == u"control" || word == u"ctrl")
        return QStringLiteral("ctrl");
    if (word == u"shift")
        return QStringLiteral("shift");
    if (word == u"alt" || word == u"option")
        return QStringLiteral("alt");
    return std::nullopt;
}

// "twice", "three times", ...: how many presses the words at the end ask for, and how many
// words that took.
std::pair<int, qsizetype> repeatCount(const QStringList& words)
{
    if (words.isEmpty())
        return {1, 0};
    if (words.last() == u"once")
        return {1, 1};
    if (words.last() == u"twice")
        return {2, 1};
    if (words.last() == u"thrice")
        return {3, 1};
    // "N times" needs a number word from one to ten or digits from 1 to 99 before it: "three
    // times" gives {3, 2}, "12 times" gives {12, 2}.
    if (words.size() >= 2 && words.last() == u"times") {
        static const QStringList numbers{QStringLiteral("one"),   QStringLiteral("two"),
                                         QStringLiteral("three"), QStringLiteral("four"),
                                         QStringLiteral("five"),  QStringLiteral("six"),
                                         QStringLiteral("seven"), QStringLiteral("eight"),
                                         QStringLiteral("nine"),  QStringLiteral("ten")};
        const qsizetype index = numbers.indexOf(words[words.size() - 2]);
        bool ok = false;
        const int digits = words[words.size() - 2].toInt(&ok);
        if (index >= 0)
            return {int(index) + 1, 2};
        if (ok && digits >= 1 && digits <= 99)
            return {digits, 2};
    }
    // Anything else asks for one press and consumes no words, so in "press a 100 times" the last
    // two words stay among the key words and no key matches.
    return {1, 0};
}

std::optional<AgentReply> press(QStringList words)
{
    const auto [repeat, repeatWords] = repeatCount(words);
    // Drops the repeat words from the end before looking for modifiers and the key.
    words.resize(words.size() - repeatWords);
    QStringList modifiers;
    qsizetype i = 0;
    // Only modifiers at the start count; the loop stops at the first word that is not one, and a
    // repeated modifier such as "control control" is kept once, in the order said.
    for (; i < words.size(); ++i) {
        const std::optional<QString> modifier = modifierName(words[i]);
        if (!modifier)
            break;
        if (!modifiers.contains(*modifier))
            modifiers.append(*modifier);
    }
    // The remaining words must equal one table entry exactly; "press" alone or "press twice"
    // leaves nothing to match, so press returns no reply.
    const QStringList keyWords = words.mid(i);
    for (const SpokenKey& spoken : spokenKeys()) {
        if (spoken.words != keyWords)
            continue;
        QJsonArray modifierArray;
        for (const QString& modifier : std::as_const(modifiers))
            modifierArray.append(modifier);
        const QJsonObject action{{QStringLiteral("key"), spoken.key},
                                 {QStringLiteral("modifiers"), modifierArray},
                                 {QStringLiteral("repeat"), repeat}};
        const QJsonObject event{{QStringLiteral("type"), QStringLiteral("key")},
                                {QStringLiteral("actions"), QJsonArray{action}}};
        QStringList said;
        // The sentence says "control" for ctrl: "press control shift t twice" gives "Pressed
        // control shift t 2 times."
        for (const QString& modifier : std::as_const(modifiers))
            said.append(modifier == u"ctrl" ? QStringLiteral("control") : modifier);
        said.append(spoken.key);
        QString pressed = QStringLiteral("Pressed %1").arg(said.join(u' '));
        if (repeat > 1)
            pressed += QStringLiteral(" %1 times").arg(repeat);
        return AgentReply{{event}, sentence(pressed)};
    }
    return std::nullopt;
}

std::optional<AgentReply> highlight(const QStringList& words)
{
    struct Region {
        const char16_t* name;
        double x, y, width, height;
    };
    // Each region is x, y, width and height; the quarters are half by half, and the middle is the
    // same size inset by a quarter on each side.
    static constexpr Region regions[] = {
        {u"top left", 0, 0, 0.5, 0.5},      {u"top right", 0.5, 0, 0.5, 0.5},
        {u"bottom left", 0, 0.5, 0.5, 0.5}, {u"bottom right", 0.5, 0.5, 0.5, 0.5},
        {u"middle", 0.25, 0.25, 0.5, 0.5},  {u"centre", 0.25, 0.25, 0.5, 0.5},
        {u"center", 0.25, 0.25, 0.5, 0.5},
    };
    // A leading "the" is optional, so "highlight top left" and "highlight the top left" both
    // match.
    QStringList rest = words;
    if (!rest.isEmpty() && rest.first() == u"the")
        rest.removeFirst();
    const QString place = rest.join(u' ');
    for (const Region& region : regions) {
        if (place != QStringView(region.name))
            continue;
        // The rectangle is in fractions of the screen, from its top-left corner.
        const QJsonObject event{{QStringLiteral("type"), QStringLiteral("highlight")},
                                {QStringLiteral("x"), region.x},
                                {QStringLiteral("y"), region.y},
                                {QStringLiteral("width"), region.width},
                                {QStringLiteral("height"), region.height},
                                {QStringLiteral("durationMs"), 2500}};
        return AgentReply{{event}, QStringLiteral("Highlighted the %1.").arg(place)};
    }
    return std::nullopt;
}

} // namespace

QString helpSentence()
{
    return QStringLiteral("Sorry, I can type, press keys, highlight and remind.");
}

AgentReply answer(const QString& utterance, TypeFormat format)
{
    const QString text = utterance.trimmed();
    // The command word and what follows it, as said (a typed message keeps its case).
    static const QRegularExpression command(QStringLiteral(R"(^(\S+)(?:\s+(.*))?$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // An empty or all-blank utterance does not match, so verb and rest come out empty and the
    // reply is the help sentence.
    const QRegularExpressionMatch match = command.match(text);
    const QString verb = match.captured(1).toLower();
    // rest keeps the utterance's case and punctuation for typing and reminders; words is its
    // lowercase split on spaces and marks, used only for matching.
    const QString rest = match.captured(2).trimmed();
    static const QRegularExpression separators(QStringLiteral(R"([\s,.!?;:]+)"));
    const QStringList words = rest.toLower().split(separators, Qt::SkipEmptyParts);

    // The typed text is rest as said: "Type Hello, World" sends "Hello, World" and says "Typed
    // Hello, World."
    if (verb == u"type" && !rest.isEmpty()) {
        const QJsonObject event{{QStringLiteral("type"), QStringLiteral("type")},
                                {QStringLiteral("text"), rest},
                                {QStringLiteral("format"), rawValue(format)}};
        return {{event}, sentence(QStringLiteral("Typed %1").arg(rest))};
    }
    // A press or highlight that does not parse falls through to the later checks and ends with the
    // help sentence.
    if (verb == u"press") {
        if (std::optional<AgentReply> reply = press(words))
            return *reply;
    }
    if (verb == u"highlight") {
        if (std::optional<AgentReply> reply = highlight(words))
            return *reply;
    }
    if (verb == u"remind" && words.size() >= 2 && words.first() == u"me") {
        // The body is rest after its first "me", found without regard to case, with a leading "to
        // " removed: "remind me to call back" gives "call back".
        QString body =
            rest.mid(rest.indexOf(QStringLiteral("me"), 0, Qt::CaseInsensitive) + 2).trimmed();
        static const QRegularExpression leadingTo(QStringLiteral(R"(^to\s+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        body.remove(leadingTo);
        if (!body.isEmpty()) {
            // The reminder is spoken as well as posted.
            const QJsonObject event{{QStringLiteral("type"), QStringLiteral("notify")},
                                    {QStringLiteral("title"), QStringLiteral("Reminder")},
                                    {QStringLiteral("body"), body},
                                    {QStringLiteral("spoken"), true}};
            return {{event}, sentence(QStringLiteral("I will remind you: %1").arg(body))};
        }
    }
    return {{}, helpSentence()};
}

} // namespace quillmark::gateway::live

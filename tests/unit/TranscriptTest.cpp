/*
 * Checks Transcript's row rules. A user or assistant update fills an existing row instead of
 * appending when one fits. Every row gets a distinct id. Only an empty open placeholder at the end
 * can be removed.
 */
#include "core/Transcript.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace quillmark;
using Role = TranscriptEntry::Role;

TEST(Transcript, UserRowsAreFilledNewestOpenFirst)
{
    Transcript t;
    t.appendTurnPlaceholder();
    t.appendUserMessage(QStringLiteral("typed"));
    // The rows so far are the open placeholder and then the final typed row, so the spoken text
    // lands in the placeholder at index 0 and the count stays at 2.
    t.upsertUser(QStringLiteral("spoken"), false);
    ASSERT_EQ(t.rows().size(), 2) << "the open placeholder takes it, past the final typed row";
    EXPECT_EQ(t.rows()[0].text, QStringLiteral("spoken"));
    EXPECT_TRUE(t.rows()[1].isFinal);
}

TEST(Transcript, EveryRowGetsItsOwnId)
{
    Transcript t;
    t.appendTurnPlaceholder();
    t.appendTurnPlaceholder();
    t.upsertAssistant(QStringLiteral("a"));
    t.appendNotification(QStringLiteral("n"));
    t.appendTypedNote(QStringLiteral("c"), TypeFormat::plaintext, std::nullopt);
    QSet<QUuid> ids;
    for (const TranscriptEntry& row : t.rows())
        ids.insert(row.id);
    EXPECT_EQ(ids.size(), t.rows().size());
}

TEST(Transcript, AssistantTextSkipsFinalRowsButNotPastTheExchange)
{
    Transcript t;
    t.appendUserMessage(QStringLiteral("q"));
    t.upsertAssistant(QStringLiteral("draft"));
    t.appendTypedNote(QStringLiteral("typed"), TypeFormat::plaintext, std::nullopt);
    t.upsertAssistant(QStringLiteral("done"));
    // The rows are q, draft and the typed note, so the second reply skips the final typed note and
    // rewrites the draft at index 1.
    ASSERT_EQ(t.rows().size(), 3) << "a typed note is final; the reply row before it is reused";
    EXPECT_EQ(t.rows()[1].text, QStringLiteral("done"));
}

TEST(Transcript, OnlyAnEmptyOpenPlaceholderAtTheEndIsRemoved)
{
    Transcript t;
    EXPECT_FALSE(t.removeTrailingEmptyPlaceholder());
    t.appendTurnPlaceholder();
    t.upsertUser(QStringLiteral("heard something"), false);
    // The placeholder now holds heard text, so it is no longer empty and stays.
    EXPECT_FALSE(t.removeTrailingEmptyPlaceholder());
    t.appendUserMessage(QString());
    EXPECT_FALSE(t.removeTrailingEmptyPlaceholder()) << "final rows stay";
    t.appendTurnPlaceholder();
    EXPECT_TRUE(t.removeTrailingEmptyPlaceholder());
    EXPECT_EQ(t.rows().size(), 2);
}

} // namespace

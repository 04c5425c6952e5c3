// Which of a selection owner's targets a clipboard snapshot saves, and under which names.
#include "desktop/SelectionFormats.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

QStringList list(const char* names)
{
    return QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts);
}

QList<SelectionFormat> formats(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QList<SelectionFormat> result;
    for (const auto& [format, target] : pairs)
        result.append({QString::fromLatin1(format), QString::fromLatin1(target)});
    return result;
}

TEST(SelectionFormats, TargetsBecomeTheFormatsQtCanOfferAgain)
{
    const struct {
        const char* targets;
        QList<SelectionFormat> saved;
    } cases[] = {
        // A Qt program: text first, in the best encoding, where the first text target was.
        {"TARGETS MULTIPLE TIMESTAMP SAVE_TARGETS text/html STRING TEXT UTF8_STRING text/plain",
         formats({{"text/html", "text/html"}, {"text/plain", "UTF8_STRING"}})},
        {"TARGETS STRING text/plain", formats({{"text/plain", "STRING"}})},
        {"text/plain text/html",
         formats({{"text/plain", "text/plain"}, {"text/html", "text/html"}})},
        // Other names are kept; server resources, bookkeeping and nameless targets are not.
        {"TARGETS image/png PIXMAP BITMAP DELETE INSERT_SELECTION INCR  COMPOUND_TEXT "
         "text/plain;charset=utf-8 text/x-moz-url",
         formats({{"image/png", "image/png"},
                  {"COMPOUND_TEXT", "COMPOUND_TEXT"},
                  {"text/plain;charset=utf-8", "text/plain;charset=utf-8"},
                  {"text/x-moz-url", "text/x-moz-url"}})},
        {"TARGETS TIMESTAMP", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targets);
        EXPECT_EQ(snapshotFormats(list(c.targets)), c.saved);
    }
    QStringList withNameless = list("UTF8_STRING");
    withNameless.prepend(QString());
    EXPECT_EQ(snapshotFormats(withNameless), formats({{"text/plain", "UTF8_STRING"}}));
}

TEST(SelectionFormats, Latin1TextIsSavedAsUtf8)
{
    const QByteArray latin1("caf\xe9", 4);
    EXPECT_EQ(savedBytes(QStringLiteral("text/plain"), QStringLiteral("STRING"), latin1),
              QByteArray("caf\xc3\xa9"));
    EXPECT_EQ(savedBytes(QStringLiteral("text/plain"), QStringLiteral("UTF8_STRING"),
                         QByteArray("caf\xc3\xa9")),
              QByteArray("caf\xc3\xa9"));
    EXPECT_EQ(
        savedBytes(QStringLiteral("application/octet-stream"), QStringLiteral("STRING"), latin1),
        latin1)
        << "only text is converted";
}

} // namespace
} // namespace quillmark

/*
 * Checks formatStatus on a full property map and on partial maps that carry only changes. Known
 * properties print in a fixed order whatever the map's key order. Unknown keys are left out.
 * Transcript prints as a row count followed by one indented "role: text" line per row. Each test
 * calls registerBusTypes before putting TranscriptRows into a QVariant.
 */
#include "app/instance/StatusFormat.h"

#include "app/instance/InstanceNames.h"

#include <gtest/gtest.h>

namespace quillmark::instance {
namespace {

TEST(StatusFormatTest, PrintsEveryPropertyInTheFixedOrder)
{
    registerBusTypes();
    // QVariantMap keeps keys sorted, so IsListening comes before IsSignedIn here; the expected
    // output reverses that, which proves the order is fixed. SomethingNew appears nowhere in the
    // result.
    const QVariantMap properties{
        {QStringLiteral("Transcript"),
         QVariant::fromValue(TranscriptRows{
             {QStringLiteral("user"), QStringLiteral("hello")},
             {QStringLiteral("assistant"), QStringLiteral("Hi!\nTwo lines \\ here")}})},
        {QStringLiteral("StatusText"), QStringLiteral("Ready")},
        {QStringLiteral("IsSpeaking"), false},
        {QStringLiteral("IsListening"), true},
        {QStringLiteral("Connection"), QStringLiteral("Connected")},
        {QStringLiteral("UserEmail"), QStringLiteral("ada@example.com")},
        {QStringLiteral("IsSignedIn"), true},
        {QStringLiteral("SomethingNew"), 42},
    };
    EXPECT_EQ(formatStatus(properties),
              (QStringList{
                  QStringLiteral("IsSignedIn: true"),
                  QStringLiteral("UserEmail: ada@example.com"),
                  QStringLiteral("Connection: Connected"),
                  QStringLiteral("IsListening: true"),
                  QStringLiteral("IsSpeaking: false"),
                  QStringLiteral("StatusText: Ready"),
                  QStringLiteral("Transcript: 2"),
                  QStringLiteral("  user: hello"),
                  // A row's line breaks stay on its line; a backslash is doubled so that
                  // the two cannot be confused.
                  QStringLiteral("  assistant: Hi!\\nTwo lines \\\\ here"),
              }));
}

TEST(StatusFormatTest, ChangesPrintOnlyWhatChanged)
{
    registerBusTypes();
    EXPECT_EQ(formatStatus({{QStringLiteral("StatusText"), QStringLiteral("Listening…")}}),
              QStringList{QStringLiteral("StatusText: Listening…")});
    // Transcript sorts before UserEmail in the map, but prints after it; an empty string still
    // prints its key with "UserEmail: ", and an empty transcript gives only "Transcript: 0".
    EXPECT_EQ(formatStatus({{QStringLiteral("Transcript"), QVariant::fromValue(TranscriptRows{})},
                            {QStringLiteral("UserEmail"), QString()}}),
              (QStringList{QStringLiteral("UserEmail: "), QStringLiteral("Transcript: 0")}));
}

} // namespace
} // namespace quillmark::instance

// The state's values as QML reads them: through Qt's meta-object system, by property and
// enumerator names.
#include "AppStateFixture.h"

#include <QMetaEnum>
#include <QMetaProperty>

namespace quillmark::testing {
namespace {

/// A property of a gadget, read by name as QML does.
template <typename Gadget> QVariant gadgetProperty(const Gadget& gadget, const char* name)
{
    // Looks the property up through the gadget's static meta-object, as QML does. An unknown name
    // fails the test through EXPECT_GE and returns an invalid QVariant instead of reading index
    // -1.
    const QMetaObject& meta = Gadget::staticMetaObject;
    const int index = meta.indexOfProperty(name);
    EXPECT_GE(index, 0) << name;
    return index < 0 ? QVariant() : meta.property(index).readOnGadget(&gadget);
}

TEST_F(AppStateTest, ConnectionAndBillingReadAsGadgets)
{
    AppState& s = makeReady();
    // The connection property must convert back to the BackendConnectionState gadget, whose kind
    // is then read by name.
    const QVariant connection = s.property("connection");
    ASSERT_TRUE(connection.canConvert<BackendConnectionState>());
    const auto link = connection.value<BackendConnectionState>();
    EXPECT_EQ(gadgetProperty(link, "kind").value<BackendConnectionState::Kind>(),
              BackendConnectionState::Kind::connected);
    // After a failure, the message typed into the state reads back through the "message" property.
    connectionChanges(BackendConnectionState::failed(QStringLiteral("no route")));
    const auto failed = s.property("connection").value<BackendConnectionState>();
    EXPECT_EQ(gadgetProperty(failed, "message"), QStringLiteral("no route"));
    // QML sees enumerator names, so the key for unauthorized must be the text "unauthorized".
    EXPECT_EQ(QMetaEnum::fromType<BackendConnectionState::Kind>().valueToKey(
                  int(BackendConnectionState::Kind::unauthorized)),
              QByteArrayLiteral("unauthorized"));

    // Before any billing event the property is an invalid QVariant; once the event below arrives,
    // every field reads back by name.
    EXPECT_FALSE(s.property("billing").isValid()) << "no snapshot yet";
    eventJson(R"({"type":"billing","balanceUsd":12.5,"subscriptionActive":true,)"
              R"("subscriptionStatus":"active","accountUrl":"https://a.example/account",)"
              R"("topupUrl":"https://a.example/topup"})");
    const QVariant billing = s.property("billing");
    ASSERT_TRUE(billing.canConvert<BillingInfo>());
    const auto info = billing.value<BillingInfo>();
    EXPECT_EQ(gadgetProperty(info, "balanceUsd"), 12.5);
    EXPECT_EQ(gadgetProperty(info, "subscriptionActive"), true);
    EXPECT_EQ(gadgetProperty(info, "subscriptionStatus"), QStringLiteral("active"));
    EXPECT_EQ(gadgetProperty(info, "accountUrl"), QStringLiteral("https://a.example/account"));
    EXPECT_EQ(gadgetProperty(info, "topupUrl"), QStringLiteral("https://a.example/topup"));
    // A snapshot without an end date reads currentPeriodEnd as null and hasCurrentPeriodEnd as
    // false. The copy below sets a value, and both properties then report it.
    EXPECT_TRUE(gadgetProperty(info, "currentPeriodEnd").isNull());
    EXPECT_EQ(gadgetProperty(info, "hasCurrentPeriodEnd"), false);

    BillingInfo withEnd = info;
    withEnd.currentPeriodEnd = 1.7e9;
    EXPECT_EQ(gadgetProperty(withEnd, "currentPeriodEnd"), 1.7e9);
    EXPECT_EQ(gadgetProperty(withEnd, "hasCurrentPeriodEnd"), true);
}

TEST_F(AppStateTest, ThemeAndFormatAreWrittenByEnumeratorAndStoredAsBefore)
{
    AppState& s = makeReady();
    const QMetaEnum theme = QMetaEnum::fromType<ThemePreference>();
    // The value is written the way QML writes it: the enumerator's key name is looked up as a
    // number, then passed to setProperty.
    ASSERT_TRUE(s.setProperty("themePreference", theme.keyToValue("dark")));
    EXPECT_EQ(s.themePreference(), ThemePreference::dark);
    // The setting is stored as the text "dark", and resolvedScheme follows the new preference.
    EXPECT_EQ(settings->store().value(SettingsKey::themePreference), QStringLiteral("dark"));
    EXPECT_EQ(s.property("resolvedScheme").value<ColorScheme>(), ColorScheme::dark);
    EXPECT_STREQ(QMetaEnum::fromType<ColorScheme>().valueToKey(int(ColorScheme::light)), "light");

    const QMetaEnum format = QMetaEnum::fromType<TypeFormat>();
    ASSERT_TRUE(s.setProperty("format", format.keyToValue("markdown")));
    EXPECT_EQ(s.format(), TypeFormat::markdown);
    // rawValue gives the text form of the format, "markdown".
    EXPECT_EQ(rawValue(TypeFormat::markdown), QStringLiteral("markdown"));
}

} // namespace
} // namespace quillmark::testing

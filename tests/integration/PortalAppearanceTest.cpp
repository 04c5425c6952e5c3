// The appearance read from a settings portal on a session bus of the test's own, served by a
// portal object in this process on a second connection.
#include "desktop/portal/PortalAppearance.h"

#include "support/ManualScheduler.h"
#include "support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillmark::testing {

/// `org.freedesktop.portal.Settings` answering `Read` for the appearance as it is told.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // variantInVariant wraps the value in two QDBusVariant layers, plainVariant in one, never
    // withholds the reply, and error answers NotFound.
    enum class Answer { variantInVariant, plainVariant, never, error };
    Answer answer = Answer::variantInVariant;
    QVariant value = QVariant::fromValue(uint(0));
    // Counts every Read call, including those answered with an error or never answered.
    int reads = 0;

public slots:
    // Exported through ExportAllSlots, so this slot serves the bus method of the same name.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++reads;
        // A wrong namespace or key gets the same NotFound error as Answer::error.
        if (nameSpace != PortalAppearance::appearanceNamespace() ||
            key != PortalAppearance::colorSchemeKey() || answer == Answer::error) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        if (answer == Answer::never) {
            // With a delayed reply QtDBus sends nothing for the returned value; as nothing is sent
            // later either, the caller is left to its own time-out.
            setDelayedReply(true); // and never answered
            return {};
        }
        if (answer == Answer::plainVariant)
            return QDBusVariant(value);
        // The value is wrapped twice: a variant holding a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
};

/// A private session bus with the portal's connection and the client's.
class PortalAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // --print-address=1 makes the daemon write its address to standard output, and --nofork
        // keeps it the child that m_bus kills.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        // The address line can take a moment; the test fails after 10 s without it.
        ASSERT_TRUE(waitFor([&] { return m_bus.canReadLine(); }, 10s));
        const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
        // Two named connections to one bus make the portal and the client separate peers; the
        // names let TearDown disconnect them.
        portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("portal-side")));
        clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("client-side")));
        ASSERT_TRUE(portalBus->isConnected());
        ASSERT_TRUE(clientBus->isConnected());
    }
    void TearDown() override
    {
        // The appearance goes before the connections it uses, the connections before their names
        // are disconnected, and the daemon last.
        appearance.reset();
        portalBus.reset();
        clientBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-side"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client-side"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Until the service name is registered nobody owns it, which is how a test runs with no
    // portal.
    void startPortal()
    {
        ASSERT_TRUE(portalBus->registerObject(PortalAppearance::objectPath(), &portal,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus->registerService(PortalAppearance::serviceName()));
    }
    void startAppearance()
    {
        appearance = std::make_unique<PortalAppearance>(scheduler, *clientBus);
        // Each report records the scheme as it stands at that moment.
        appearance->observe([this] { reports.append(appearance->systemScheme()); });
    }
    void emitChange(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalAppearance::objectPath(),
                                                         PortalAppearance::interfaceName(),
                                                         QStringLiteral("SettingChanged"));
        // SettingChanged carries the namespace, the key and the value in one QDBusVariant.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalBus->send(signal));
    }

    FakeSettingsPortal portal;
    ManualScheduler scheduler;
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<QDBusConnection> clientBus;
    std::unique_ptr<PortalAppearance> appearance;
    QList<ColorScheme> reports;

private:
    QProcess m_bus;
};

TEST_F(PortalAppearanceTest, TheFirstAnswerIsReportedOnceInEitherWrapping)
{
    // Only 1 gives dark; 0, 2 and 7 all give light, in either wrapping.
    const struct {
        FakeSettingsPortal::Answer answer;
        uint value;
        ColorScheme scheme;
    } cases[] = {
        {FakeSettingsPortal::Answer::variantInVariant, 1, ColorScheme::dark},
        {FakeSettingsPortal::Answer::variantInVariant, 0, ColorScheme::light},
        {FakeSettingsPortal::Answer::variantInVariant, 2, ColorScheme::light},
        {FakeSettingsPortal::Answer::plainVariant, 1, ColorScheme::dark},
        {FakeSettingsPortal::Answer::plainVariant, 0, ColorScheme::light},
        {FakeSettingsPortal::Answer::plainVariant, 2, ColorScheme::light},
        {FakeSettingsPortal::Answer::plainVariant, 7, ColorScheme::light},
    };
    startPortal();
    // Each case replaces the appearance with a new one, so every case starts from a fresh first
    // Read.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "answer " << int(c.answer) << " value " << c.value);
        portal.answer = c.answer;
        portal.value = QVariant::fromValue(c.value);
        reports.clear();
        startAppearance();
        // Checked straight after construction: the reply only arrives through the event loop run
        // inside waitFor.
        EXPECT_TRUE(reports.isEmpty()) << "nothing is reported before the portal answers";
        ASSERT_TRUE(waitFor([&] { return appearance->settled(); }, 10s));
        EXPECT_EQ(reports, QList<ColorScheme>{c.scheme});
        EXPECT_EQ(appearance->systemScheme(), c.scheme);
    }
}

TEST_F(PortalAppearanceTest, ChangesToTheColourSchemeAreFollowedAndOthersIgnored)
{
    portal.value = QVariant::fromValue(uint(1));
    startPortal();
    startAppearance();
    // The first answer, dark, is the one report before the signals.
    ASSERT_TRUE(waitFor([&] { return reports.size() == 1; }, 10s));
    EXPECT_EQ(appearance->systemScheme(), ColorScheme::dark);

    // Another key, another namespace, and the same value again: nothing to report.
    emitChange(PortalAppearance::appearanceNamespace(), QStringLiteral("accent-color"),
               QVariant::fromValue(uint(0)));
    emitChange(QStringLiteral("org.gnome.desktop.interface"), PortalAppearance::colorSchemeKey(),
               QVariant::fromValue(uint(0)));
    // Repeats the current value, dark.
    emitChange(PortalAppearance::appearanceNamespace(), PortalAppearance::colorSchemeKey(),
               QVariant::fromValue(uint(1)));
    emitChange(PortalAppearance::appearanceNamespace(), PortalAppearance::colorSchemeKey(),
               QVariant::fromValue(uint(0)));
    // Signals arrive in order, so a second report that is light also shows that the three signals
    // before it reported nothing.
    ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }, 10s));
    EXPECT_EQ(reports.last(), ColorScheme::light);
    EXPECT_EQ(appearance->systemScheme(), ColorScheme::light);

    // A change back to dark is followed too.
    emitChange(PortalAppearance::appearanceNamespace(), PortalAppearance::colorSchemeKey(),
               QVariant::fromValue(uint(1)));
    ASSERT_TRUE(waitFor([&] { return reports.size() == 3; }, 10s));
    EXPECT_EQ(reports.last(), ColorScheme::dark);
}

TEST_F(PortalAppearanceTest, APortalThatNeverAnswersGivesLightAfterTheTimeOut)
{
    portal.answer = FakeSettingsPortal::Answer::never;
    startPortal();
    startAppearance();
    // Waiting for the Read makes sure the request, and with it the time-out, has started before
    // time is moved.
    ASSERT_TRUE(waitFor([&] { return portal.reads == 1; }, 10s));
    // ManualScheduler moves time only on advance; one millisecond short of the time-out nothing is
    // settled yet.
    scheduler.advance(PortalAppearance::defaultAnswerTimeout - 1ms);
    EXPECT_FALSE(appearance->settled());
    EXPECT_TRUE(reports.isEmpty());
    // The last millisecond settles it as light.
    scheduler.advance(1ms);
    EXPECT_TRUE(appearance->settled());
    EXPECT_EQ(reports, QList<ColorScheme>{ColorScheme::light});

    // The portal comes round later and reports dark through its signal: followed.
    emitChange(PortalAppearance::appearanceNamespace(), PortalAppearance::colorSchemeKey(),
               QVariant::fromValue(uint(1)));
    ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }, 10s));
    EXPECT_EQ(appearance->systemScheme(), ColorScheme::dark);
}

TEST_F(PortalAppearanceTest, NoPortalOrAnErrorAnswerGivesLightAtOnce)
{
    // startPortal is not called, so the Read fails at once with no owner for the name.
    startAppearance(); // nobody owns the portal's name
    ASSERT_TRUE(waitFor([&] { return appearance->settled(); }, 10s));
    EXPECT_EQ(reports, QList<ColorScheme>{ColorScheme::light});
    // After an early failure no timer may be left behind.
    EXPECT_EQ(scheduler.activeTimerCount(), 0u) << "the time-out is cancelled";

    // Now the portal exists but answers with an error, which must settle as light without the
    // time-out.
    portal.answer = FakeSettingsPortal::Answer::error;
    startPortal();
    reports.clear();
    startAppearance();
    ASSERT_TRUE(waitFor([&] { return appearance->settled(); }, 10s));
    EXPECT_EQ(reports, QList<ColorScheme>{ColorScheme::light});
}

TEST_F(PortalAppearanceTest, ObservingAfterTheAnswerReportsAtOnce)
{
    portal.value = QVariant::fromValue(uint(1));
    startPortal();
    // Constructed without observing, so the answer arrives before anyone observes it.
    appearance = std::make_unique<PortalAppearance>(scheduler, *clientBus);
    ASSERT_TRUE(waitFor([&] { return appearance->settled(); }, 10s));
    int calls = 0;
    // observe calls at once when the answer is already in.
    appearance->observe([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(appearance->systemScheme(), ColorScheme::dark);
}

// Unwrapping is checked for zero, one and two QDBusVariant layers; a signed int is accepted, while
// a string or an empty value gives light.
TEST(PortalAppearanceValue, NumbersAndWrappings)
{
    const QVariant one = QVariant::fromValue(uint(1));
    const QVariant wrappedOnce = QVariant::fromValue(QDBusVariant(one));
    const QVariant wrappedTwice = QVariant::fromValue(QDBusVariant(wrappedOnce));
    EXPECT_EQ(PortalAppearance::schemeFromValue(one), ColorScheme::dark);
    EXPECT_EQ(PortalAppearance::schemeFromValue(wrappedOnce), ColorScheme::dark);
    EXPECT_EQ(PortalAppearance::schemeFromValue(wrappedTwice), ColorScheme::dark);
    EXPECT_EQ(PortalAppearance::schemeFromValue(QVariant::fromValue(int(1))), ColorScheme::dark);
    EXPECT_EQ(PortalAppearance::schemeFromValue(QStringLiteral("dark")), ColorScheme::light);
    EXPECT_EQ(PortalAppearance::schemeFromValue(QVariant()), ColorScheme::light);
}

} // namespace quillmark::testing

#include "PortalAppearanceTest.moc"

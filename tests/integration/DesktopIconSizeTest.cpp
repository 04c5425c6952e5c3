// The desktop's icon size as Xfce's settings service tells it, over a session bus of the test's
// own, with a service on it that answers as xfconfd does (or fails to).
#include "support/WaitFor.h"
#include "ui/orb/LiveDesktopIconSize.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>
#include <memory>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;
using orb::LiveDesktopIconSize;

/// An answer that came, and said nothing.
const std::optional<std::optional<double>> answeredNothing{std::in_place};

/// Xfce's settings service, answering every property with `answer`, or holding its answer back.
class XfconfService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.Xfconf")
public:
    QVariant answer;
    bool holdAnswers = false;
    QStringList asked;

public slots:
    // QtDBus exports this slot as the method GetProperty with two string arguments and a variant
    // result. The trailing QDBusMessage is not part of the D-Bus signature: Qt fills it with the
    // incoming call, which is what lets the slot delay its reply.
    QDBusVariant GetProperty(const QString& channel, const QString& property,
                             const QDBusMessage& message)
    {
        // The call is recorded before the hold is checked, so a call that never gets an answer
        // still counts. AServiceThatNeverAnswersGivesNothingInTheEnd relies on this when it
        // expects exactly one call.
        asked << channel + u' ' + property;
        if (holdAnswers)
            message.setDelayedReply(true);
        return QDBusVariant(answer);
    }
};

// Each test gets a dbus-daemon of its own, so no real xfconfd can answer, and every name
// registered on it goes away when the daemon is killed.
class DesktopIconSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // --print-address=1 writes the bus address on standard output. --nofork keeps the daemon
        // as the child process, so kill() in TearDown reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        // The address line appears only once the daemon listens. Reading it earlier would give an
        // empty address and both connections would fail.
        ASSERT_TRUE(waitFor([&] { return m_daemon.canReadLine(); }, 10s));
        const QString address = QString::fromUtf8(m_daemon.readLine().trimmed());
        // Qt keys named connections by their name, so the service and the reader need different
        // names. Each is then its own peer on the bus.
        m_service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("xfconf-service")));
        m_client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("icon-size-client")));
        ASSERT_TRUE(m_service->isConnected() && m_client->isConnected());
    }
    void TearDown() override
    {
        // The connection objects are released and the named connections dropped from Qt's registry
        // before the daemon is killed. Doing it in this order keeps them from being left on a dead
        // socket.
        m_service.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("xfconf-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("icon-size-client"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // This is kept out of SetUp so that WithoutXfceTheAnswerIsNothing runs with nobody owning
    // org.xfce.Xfconf. ExportAllSlots exports the service's slots, here GetProperty, on the path.
    void runService()
    {
        ASSERT_TRUE(m_service->registerObject(QStringLiteral("/org/xfce/Xfconf"), &service,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_service->registerService(QStringLiteral("org.xfce.Xfconf")));
    }

    /// What the reader answers, once it has.
    std::optional<std::optional<double>> read()
    {
        // The reader lives only for this call, so each case in a loop starts fresh.
        LiveDesktopIconSize reader(*m_client);
        std::optional<std::optional<double>> answer;
        // The outer optional stays empty if the callback never runs within 10 s. An inner nullopt
        // means it ran and reported no size.
        reader.read([&](std::optional<double> size) { answer = size; });
        // The result of waitFor is ignored: a timeout shows up as an empty outer optional, which
        // then fails the comparison in the test.
        waitFor([&] { return answer.has_value(); }, 10s);
        return answer;
    }

    XfconfService service;

private:
    QProcess m_daemon;
    std::unique_ptr<QDBusConnection> m_service;
    std::unique_ptr<QDBusConnection> m_client;
};

TEST_F(DesktopIconSizeTest, XfcesIconSizeIsReadFromItsDesktopChannel)
{
    runService();
    // Unsigned, signed and double values all come back as doubles. A string, even "48", and a bool
    // are refused rather than converted.
    const struct {
        QVariant stored;
        std::optional<double> expected;
    } cases[] = {
        {QVariant::fromValue(uint(48)), 48.0},
        {QVariant::fromValue(int(80)), 80.0},
        {QVariant::fromValue(52.5), 52.5},
        {QVariant::fromValue(QStringLiteral("48")), std::nullopt},
        {QVariant::fromValue(true), std::nullopt},
    };
    for (const auto& c : cases) {
        service.answer = c.stored;
        EXPECT_EQ(read(), std::optional<std::optional<double>>(c.expected))
            << c.stored.toString().toStdString();
    }
    ASSERT_FALSE(service.asked.isEmpty());
    // The first call names the channel and the property the reader asks for, joined with a space
    // by GetProperty.
    EXPECT_EQ(service.asked.first(), QStringLiteral("xfce4-desktop /desktop-icons/icon-size"));
}

TEST_F(DesktopIconSizeTest, WithoutXfceTheAnswerIsNothing)
{
    // Nothing owns the service name, so the call fails. The reader must still answer, with
    // nothing, rather than stay silent.
    EXPECT_EQ(read(), answeredNothing);
}

TEST_F(DesktopIconSizeTest, AServiceThatNeverAnswersGivesNothingInTheEnd)
{
    // The hold is set before the service is registered. The reader must give up on its own within
    // read()'s 10 s wait, and it asks only once.
    service.holdAnswers = true;
    runService();
    EXPECT_EQ(read(), answeredNothing);
    EXPECT_EQ(service.asked.size(), 1);
}

TEST(GnomeDesktopIconSize, NamesGivePixelSizes)
{
    const struct {
        const char* name;
        std::optional<double> expected;
    } cases[] = {{"tiny", 36.0},  {"small", 48.0},        {"standard", 64.0},
                 {"large", 96.0}, {"huge", std::nullopt}, {"", std::nullopt}};
    // Each known GNOME size name maps to a pixel size. An unknown name or an empty one gives
    // nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(LiveDesktopIconSize::gnomeIconSize(QString::fromLatin1(c.name)), c.expected)
            << c.name;
}

} // namespace
} // namespace quillmark::testing

#include "DesktopIconSizeTest.moc"

// The program's two bus interfaces, served in this process on a private bus and called from a
// second connection, as another process would.
#include "PrivateBus.h"
#include "UiHarness.h"
#include "app/AppDelegate.h"
#include "app/ApplicationAdaptor.h"
#include "app/StatusAdaptor.h"
#include "app/instance/InstanceNames.h"
#include "support/WaitFor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include <gtest/gtest.h>
#include <optional>

namespace quillmark {
namespace {

using testing::PrivateBus;
using testing::UiHarness;
using testing::waitFor;

/// Receives the status interface's change signals.
class ChangeLog final : public QObject {
    Q_OBJECT
public:
    // Each entry is the changed-property map of one PropertiesChanged signal, kept in arrival
    // order.
    QList<QVariantMap> changes;

public slots:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList&)
    {
        // One properties signal serves every interface on the object, so changes for other
        // interfaces are ignored.
        if (interfaceName == instance::statusInterface())
            changes << changed;
    }
};

// Each test gets a fresh private bus, with a server connection that exports the adaptors and a
// client connection that calls them, so every call crosses the bus.
class BusInterfacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        instance::registerBusTypes();
        // Each handler only appends a line to calls, so a test can check which handlers ran, with
        // which argument and in what order.
        ApplicationAdaptor::Handlers handlers;
        handlers.activate = [this](const QString& token) {
            calls << QStringLiteral("activate ") + token;
        };
        handlers.openUrl = [this](const QUrl& url) {
            calls << QStringLiteral("open ") + url.toString();
        };
        handlers.toggleListening = [this](const QString& token) {
            calls << QStringLiteral("toggle ") + token;
        };
        handlers.quit = [this] { calls << QStringLiteral("quit"); };
        auto* application = new ApplicationAdaptor(&object, handlers);
        application->setBus(server);
        status = new StatusAdaptor(&object, harness.state());
        ASSERT_TRUE(server.registerObject(instance::objectPath(), &object,
                                          QDBusConnection::ExportAdaptors));
        // Unlike the application adaptor, the status adaptor is also given the object path, here
        // after the object has been registered there.
        status->setBus(server, instance::objectPath());
        // The service name is claimed last, so it appears only once the object and both adaptors
        // are exported.
        ASSERT_TRUE(server.registerService(instance::serviceName()));
    }

    /// Calls the program's object from the client connection and waits for the answer.
    QDBusMessage call(const QString& interfaceName, const QString& method,
                      const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            instance::serviceName(), instance::objectPath(), interfaceName, method);
        message.setArguments(arguments);
        // The call is asynchronous and waitFor spins the event loop, so the server connection in
        // this same thread can dispatch the call and reply meanwhile.
        QDBusPendingCallWatcher watcher(client.asyncCall(message));
        // A timeout fails the test but does not stop it; the reply is returned either way.
        EXPECT_TRUE(waitFor([&] { return watcher.isFinished(); }));
        return watcher.reply();
    }

    QDBusMessage application(const QString& method, const QVariantList& arguments)
    {
        return call(instance::applicationInterface(), method, arguments);
    }

    QVariantMap allStatus()
    {
        // Properties.GetAll is the standard D-Bus call that reads every property of one interface
        // at once.
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("GetAll"), {instance::statusInterface()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        QVariantMap properties;
        // The single reply argument is an a{sv} map that arrives as a QDBusArgument and is read
        // into a QVariantMap.
        if (!reply.arguments().isEmpty())
            reply.arguments().constFirst().value<QDBusArgument>() >> properties;
        return properties;
    }

    static instance::TranscriptRows rowsOf(const QVariant& value)
    {
        instance::TranscriptRows rows;
        // The property arrives still marshalled as a QDBusArgument, so the rows are read out with
        // TranscriptRows' operator>>.
        value.value<QDBusArgument>() >> rows;
        return rows;
    }

    PrivateBus bus;
    // Two separate connections to one private bus stand in for this program and for another
    // process.
    QDBusConnection server = bus.connect(QStringLiteral("server"));
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    UiHarness harness{true};
    QObject object;
    StatusAdaptor* status = nullptr;
    QStringList calls;
};

TEST_F(BusInterfacesTest, OpenHandsEachUrlOverInOrderAndNothingElse)
{
    // The URLs are in no sorted order by state or code, and the last one has a custom scheme, so
    // the test shows that they are passed on unchanged and in the given order.
    const QStringList uris{QStringLiteral("http://127.0.0.1:5000/?state=b&code=2"),
                           QStringLiteral("http://127.0.0.1:5000/?state=a&code=1"),
                           QStringLiteral("org.quillmark.quillmark:/oauth?x=y")};
    // Open takes the URI list and a platform-data map; the startup id given here must not cause an
    // activate call.
    const QDBusMessage reply = application(
        QStringLiteral("Open"),
        {uris, QVariantMap{{QStringLiteral("desktop-startup-id"), QStringLiteral("id_TIME7")}}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Not the panel, not a toggle: only the URLs, one by one, as given.
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("open ") + uris[0], QStringLiteral("open ") + uris[1],
                           QStringLiteral("open ") + uris[2]}));
}

TEST_F(BusInterfacesTest, ActivateAndActionsCarryTheLaunchersToken)
{
    // An empty platform-data map gives an empty token, recorded as "activate " with a trailing
    // space.
    application(QStringLiteral("Activate"), {QVariantMap{}});
    application(QStringLiteral("Activate"),
                {QVariantMap{{QStringLiteral("desktop-startup-id"), QStringLiteral("id_TIME7")}}});
    // The activation token comes before the startup id where both are given.
    application(QStringLiteral("ActivateAction"),
                {instance::toggleActionName(), QVariant::fromValue(QVariantList()),
                 QVariantMap{{QStringLiteral("desktop-startup-id"), QStringLiteral("id_TIME7")},
                             {QStringLiteral("activation-token"), QStringLiteral("token-1")}}});
    application(QStringLiteral("ActivateAction"),
                {instance::quitActionName(), QVariant::fromValue(QVariantList()), QVariantMap{}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("activate "), QStringLiteral("activate id_TIME7"),
                                  QStringLiteral("toggle token-1"), QStringLiteral("quit")}));

    // An action name the adaptor does not know gets a D-Bus error and calls no handler, so the
    // count stays at four.
    const QDBusMessage unknown = application(
        QStringLiteral("ActivateAction"),
        {QStringLiteral("format-disk"), QVariant::fromValue(QVariantList()), QVariantMap{}});
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(calls.size(), 4);
}

TEST_F(BusInterfacesTest, StatusReadsTheStateAndAnnouncesEachChangeOnce)
{
    harness.signIn(QStringLiteral("ada@example.com"));
    QVariantMap all = allStatus();
    EXPECT_EQ(all.value(QStringLiteral("IsSignedIn")).toBool(), true);
    EXPECT_EQ(all.value(QStringLiteral("UserEmail")).toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(all.value(QStringLiteral("IsListening")).toBool(), false);
    EXPECT_TRUE(rowsOf(all.value(QStringLiteral("Transcript"))).isEmpty());

    ChangeLog log;
    // The SLOT signature has to match the signal's D-Bus signature, sa{sv}as, for Qt to deliver
    // it.
    ASSERT_TRUE(client.connect(instance::serviceName(), instance::objectPath(),
                               QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &log,
                               SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    harness.connection(QStringLiteral("connected"));
    // Repeating the same connection state must not announce a second Connection change; the loop
    // below counts them.
    harness.connection(QStringLiteral("connected")); // the same again: no second signal
    harness.event(QStringLiteral(R"({"type":"transcript","text":"hello","final":true})"));
    harness.event(QStringLiteral(R"({"type":"assistant_text","text":"Hi there"})"));
    // The wait is on the last logged change holding two transcript rows, not on a count of
    // signals, since the test does not fix how many changes the two events produce.
    ASSERT_TRUE(waitFor([&] {
        return !log.changes.isEmpty() &&
               log.changes.constLast().contains(QStringLiteral("Transcript")) &&
               rowsOf(log.changes.constLast().value(QStringLiteral("Transcript"))).size() == 2;
    }));

    int connectionChanges = 0;
    for (const QVariantMap& change : std::as_const(log.changes))
        connectionChanges += change.contains(QStringLiteral("Connection")) ? 1 : 0;
    EXPECT_EQ(connectionChanges, 1);
    EXPECT_EQ(log.changes.constFirst().value(QStringLiteral("Connection")).toString(),
              QStringLiteral("Connected"));
    // Each row pairs a role with text: the transcript event appears as user and the assistant_text
    // event as assistant.
    EXPECT_EQ(
        rowsOf(log.changes.constLast().value(QStringLiteral("Transcript"))),
        (instance::TranscriptRows{{QStringLiteral("user"), QStringLiteral("hello")},
                                  {QStringLiteral("assistant"), QStringLiteral("Hi there")}}));
    // What GetAll says now agrees with the last change.
    all = allStatus();
    EXPECT_EQ(all.value(QStringLiteral("Connection")).toString(), QStringLiteral("Connected"));
    EXPECT_EQ(rowsOf(all.value(QStringLiteral("Transcript"))).size(), 2);
}

TEST(AppDelegateTest, TheOrbIsMadeOnceAndKept)
{
    UiHarness harness{true};
    AppDelegate delegate(harness.state());
    delegate.attachOrb(); // no maker yet: nothing to attach, and no failure
    int made = 0;
    std::weak_ptr<int> kept;
    // The maker counts its calls and checks that it got an activation callback. It returns an int
    // as an opaque orb, so that kept can watch the orb's lifetime.
    delegate.setOrbMaker([&](std::function<void()> onActivate) {
        ++made;
        EXPECT_TRUE(bool(onActivate));
        auto orb = std::make_shared<int>(made);
        kept = orb;
        return std::shared_ptr<void>(orb);
    });
    // Two attach calls after the maker is set must build the orb only once.
    delegate.attachOrb();
    delegate.attachOrb();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(kept.expired()); // the delegate holds the orb it made
}

} // namespace
} // namespace quillmark

#include "BusInterfacesTest.moc"

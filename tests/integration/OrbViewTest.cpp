// OrbView in a real window on the test X server, with the real page in Qt WebEngine.
#include "support/WaitFor.h"
#include "ui/orb/WebEngineSanitizerOptions.h"
#include "ui/orb/WebEngineSetup.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using quillmark::testing::waitFor;

// A window holding one orb, and a way to evaluate script in the orb's page and read the answer.
constexpr char harness[] = R"(
import QtQuick
import QtQuick.Window
import Quillmark.Orb

Window {
    width: 88
    height: 88
    color: "transparent"
    property alias orb: orb
    property var answer: undefined
    property int answers: 0

    OrbView {
        id: orb
        anchors.fill: parent
    }

    function evaluate(script) {
        orb.page.runJavaScript(script, function (result) {
            answer = result
            answers += 1
        })
    }
}
)";

class OrbViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static QML modules keep their qmldir under qrc:/<URI path>.
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData(harness, QUrl(QStringLiteral("qrc:/orb_test/Harness.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(window, nullptr);
        orb = window->property("orb").value<QQuickItem*>();
        ASSERT_NE(orb, nullptr);
        stillOrb = orb->findChild<QQuickItem*>(QStringLiteral("stillOrb"));
        ASSERT_NE(stillOrb, nullptr);
    }

    // The web view goes before the engine, and both before the application.
    void TearDown() override { window.reset(); }

    /// The page's answer to `script`, as JSON text ("" when it never came).
    QString evaluate(const QString& script)
    {
        const int before = window->property("answers").toInt();
        QMetaObject::invokeMethod(
            window.get(), "evaluate",
            Q_ARG(QVariant, QStringLiteral("JSON.stringify(%1)").arg(script)));
        if (!waitFor([&] { return window->property("answers").toInt() > before; }))
            return {};
        return window->property("answer").toString();
    }

    /// Waits until the page answers `script` with `expected`; returns the last answer.
    QString waitForAnswer(const QString& script, const QString& expected)
    {
        QString answer;
        waitFor([&] { return (answer = evaluate(script)) == expected; });
        return answer;
    }

    void show()
    {
        window->show();
        ASSERT_TRUE(waitFor([&] { return orb->property("pageReady").toBool(); }))
            << "the orb's page did not load";
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* orb = nullptr;
    QQuickItem* stillOrb = nullptr;
};

TEST_F(OrbViewTest, ShowsTheStillOrbFirstThenFeedsThePageItsValuesAndTheme)
{
    orb->setProperty("userLevel", 0.25);
    orb->setProperty("agentLevel", 0.0);
    orb->setProperty("activity", 1.0);
    orb->setProperty("dark", false);
    // Nothing of WebEngine exists before the window's first frame.
    EXPECT_TRUE(stillOrb->isVisible());
    EXPECT_EQ(orb->property("page").value<QObject*>(), nullptr);

    show();
    EXPECT_EQ(evaluate(QStringLiteral("[typeof quillSetLevels, typeof quillSetActivity, "
                                      "typeof quillSetTheme]")),
              QStringLiteral(R"(["function","function","function"])"));
    EXPECT_EQ(
        waitForAnswer(QStringLiteral("quillOrb.inputs"),
                      QStringLiteral(R"({"user":0.25,"agent":0,"activity":1,"theme":"light"})")),
        QStringLiteral(R"({"user":0.25,"agent":0,"activity":1,"theme":"light"})"));
    EXPECT_TRUE(waitFor([&] { return !stillOrb->isVisible(); }))
        << "the page never replaced the still orb";

    // Out-of-range values arrive clamped; the theme change arrives.
    orb->setProperty("userLevel", -0.2);
    orb->setProperty("agentLevel", std::numeric_limits<double>::quiet_NaN());
    orb->setProperty("activity", 1.7);
    orb->setProperty("dark", true);
    EXPECT_EQ(waitForAnswer(QStringLiteral("quillOrb.inputs"),
                            QStringLiteral(R"({"user":0,"agent":0,"activity":1,"theme":"dark"})")),
              QStringLiteral(R"({"user":0,"agent":0,"activity":1,"theme":"dark"})"));
}

TEST_F(OrbViewTest, ThePageStopsDrawingOnceTheOrbHasSettled)
{
    orb->setProperty("agentLevel", 0.28);
    show();
    ASSERT_EQ(waitForAnswer(QStringLiteral("[quillOrb.inputs.agent, quillOrb.animating]"),
                            QStringLiteral("[0.28,false]")),
              QStringLiteral("[0.28,false]"))
        << "the page kept animating at rest";
    // The same values again start no animation and draw nothing; a new value does.
    EXPECT_EQ(
        evaluate(QStringLiteral("(() => { const drawn = quillOrb.framesDrawn; "
                                "quillSetLevels(0, 0.28); quillSetActivity(0); "
                                "return [quillOrb.animating, quillOrb.framesDrawn - drawn]; })()")),
        QStringLiteral("[false,0]"));
    EXPECT_EQ(evaluate(QStringLiteral("(() => { quillSetLevels(0.5, 0.28); "
                                      "return quillOrb.animating; })()")),
              QStringLiteral("true"));
}

/// The renderer process that serves this program's pages (0 when there is none).
pid_t rendererOfThisProgram()
{
    const auto parentOf = [](pid_t pid) -> pid_t {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields[1].toInt() : 0;
    };
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("--type=renderer"))
            continue;
        for (pid_t ancestor = parentOf(pid); ancestor > 1; ancestor = parentOf(ancestor)) {
            if (ancestor == ::getpid())
                return pid;
        }
    }
    return 0;
}

TEST_F(OrbViewTest, ALostRendererShowsTheStillOrbUntilThePageIsBackAndFedAgain)
{
    orb->setProperty("userLevel", 0.25);
    orb->setProperty("dark", false);
    show();
    const QString fed = QStringLiteral(R"({"user":0.25,"agent":0,"activity":0,"theme":"light"})");
    ASSERT_EQ(waitForAnswer(QStringLiteral("quillOrb.inputs"), fed), fed);
    const pid_t renderer = rendererOfThisProgram();
    ASSERT_GT(renderer, 0);

    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return !orb->property("pageReady").toBool(); }));
    EXPECT_TRUE(stillOrb->isVisible());

    // A new renderer loads the page, which starts dark and empty: it gets the theme and the
    // levels again.
    ASSERT_TRUE(waitFor([&] { return orb->property("pageReady").toBool(); }))
        << "the page did not come back";
    EXPECT_EQ(waitForAnswer(QStringLiteral("quillOrb.inputs"), fed), fed);
}

TEST_F(OrbViewTest, AnOrbOffScreenNeitherLoadsItsPageNorTicks)
{
    QObject* bridge = orb->findChild<QObject*>(QStringLiteral("orbBridge"));
    ASSERT_NE(bridge, nullptr);
    const auto ticking = [&] { return bridge->property("ticking").toBool(); };

    // Hidden in a shown window: no page, no ticks.
    orb->setVisible(false);
    window->show();
    ASSERT_TRUE(waitFor([&] { return bridge->property("windowShown").toBool(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(orb->property("page").value<QObject*>(), nullptr);
    EXPECT_FALSE(ticking());

    // Shown: the page loads and is fed.
    orb->setVisible(true);
    ASSERT_TRUE(waitFor([&] { return orb->property("pageReady").toBool(); }));
    EXPECT_TRUE(ticking());

    // Its window hidden, then the orb hidden in a shown window: the ticks stop.
    window->hide();
    EXPECT_TRUE(waitFor([&] { return !ticking(); })) << "a hidden window's orb kept ticking";
    window->show();
    EXPECT_TRUE(waitFor(ticking));
    orb->setVisible(false);
    EXPECT_TRUE(waitFor([&] { return !ticking(); })) << "a hidden orb kept ticking";
}

TEST_F(OrbViewTest, AMissingPageLeavesTheStillOrb)
{
    orb->setProperty("pageUrl", QUrl(QStringLiteral("qrc:/Quillmark/Orb/no-such-page.html")));
    window->show();
    ASSERT_TRUE(waitFor([&] { return orb->property("pageFailed").toBool(); }))
        << "the failed load was not noticed";
    EXPECT_FALSE(orb->property("pageReady").toBool());
    EXPECT_TRUE(stillOrb->isVisible());
}

} // namespace

// WebEngine has to be set up before the application object exists, so this program has its own
// main.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fputs("these tests need an X server: run them through scripts/test, which starts "
                   "one, or set DISPLAY\n",
                   stderr);
        return 1;
    }
    quillmark::orb::prepareWebEngine();
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

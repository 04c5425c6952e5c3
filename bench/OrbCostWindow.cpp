// One orb window, for measuring what an orb costs (bench/orb_cost.sh). It prints "ready" once the
// orb's page has loaded. Then, with --moving, it changes the levels 30 times a second as speech
// would; without, it leaves the orb at rest. --grab FILE saves the window once ready.
#include "ui/orb/WebEngineSetup.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

namespace {

constexpr char window[] = R"(
import QtQuick
import QtQuick.Window
import Quillmark.Orb

Window {
    width: 88
    height: 88
    color: "transparent"
    visible: true
    property alias orb: orb
    OrbView {
        id: orb
        anchors.fill: parent
        userLevel: 0
        agentLevel: 0.28
        activity: 0
    }
}
)";

} // namespace

int main(int argc, char** argv)
{
    quillmark::orb::prepareWebEngine();
    QGuiApplication application(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption(
        {QStringLiteral("moving"), QStringLiteral("Change the levels 30 times a second.")});
    options.addOption({QStringLiteral("light"), QStringLiteral("The light look.")});
    options.addOption({QStringLiteral("grab"),
                       QStringLiteral("Save the window to FILE once ready."),
                       QStringLiteral("FILE")});
    options.process(application);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(window, QUrl(QStringLiteral("qrc:/orb_cost/Window.qml")));
    std::unique_ptr<QQuickWindow> view(qobject_cast<QQuickWindow*>(component.create()));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* orb = view->property("orb").value<QQuickItem*>();
    orb->setProperty("dark", !options.isSet(QStringLiteral("light")));

    QTimer moving;
    int step = 0;
    QObject::connect(&moving, &QTimer::timeout, [&] {
        ++step;
        orb->setProperty("userLevel", 0.5 + 0.5 * std::sin(step * 0.37));
        orb->setProperty("agentLevel", 0.5 + 0.5 * std::sin(step * 0.23 + 1.0));
    });
    // Once the page has loaded: grab the window, or say so and start moving the levels.
    bool started = false;
    auto whenReady = [&] {
        if (started || !orb->property("pageReady").toBool())
            return;
        started = true;
        if (options.isSet(QStringLiteral("grab"))) {
            // Let the page draw and the still orb fade out first.
            QTimer::singleShot(1000, &application, [&] {
                const QString file = options.value(QStringLiteral("grab"));
                if (!view->grabWindow().save(file))
                    std::fprintf(stderr, "could not save %s\n", qPrintable(file));
                application.quit();
            });
            return;
        }
        std::puts("ready");
        std::fflush(stdout);
        if (options.isSet(QStringLiteral("moving")))
            moving.start(1000 / 30);
    };
    // Polled until then (the bench's own work, stopped before anything is measured).
    QTimer readyPoll;
    QObject::connect(&readyPoll, &QTimer::timeout, [&] {
        whenReady();
        if (started)
            readyPoll.stop();
    });
    readyPoll.start(100);
    QTimer::singleShot(60'000, &application, [&] {
        if (!started) {
            std::fputs("the orb's page did not load\n", stderr);
            application.exit(1);
        }
    });
    const int status = application.exec();
    view.reset();
    return status;
}

// A program that shows the floating orb as Quillmark does, over the given settings file, for the
// floating orb's tests on an X server of their own. It prints "window <id>" once the orb's window
// has drawn its first frame and "activated" for each click on the orb. (QSettings writes each
// stored origin to the file from the event loop, where the test reads it.)
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "core/QtScheduler.h"
#include "support/FakePlatform.h"
#include "support/FakeServices.h"
#include "ui/orb/WebEngineSanitizerOptions.h"
#include "ui/orb/FloatingOrbController.h"
#include "ui/orb/OrbWindow.h"
#include "ui/orb/WebEngineSetup.h"

#include <QGuiApplication>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: orb_window_host SETTINGS-FILE\n", stderr);
        return 2;
    }
    quillmark::orb::prepareWebEngine();
    QGuiApplication application(argc, argv);
    using namespace quillmark;

    AppSettings settings(QString::fromLocal8Bit(argv[1]));
    QtScheduler scheduler;
    testing::FakeServices services;
    testing::FakePlatform platform(services.log);
    AppState state(services.container(), platform.ports(), settings, scheduler);

    FloatingOrbController orb(state, settings, scheduler, [] {
        std::puts("activated");
        std::fflush(stdout);
    });
    orb.show();
    orb.show();

    bool announced = false;
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        orb::OrbWindow* window = orb.window();
        if (!window) {
            watch.start(10);
            return;
        }
        QObject::connect(window, &QQuickWindow::frameSwapped, [&announced, window] {
            if (announced)
                return;
            announced = true;
            std::printf("window %llu\n", static_cast<unsigned long long>(window->winId()));
            std::fflush(stdout);
        });
        window->update();
    });
    watch.start(0);
    return application.exec();
}

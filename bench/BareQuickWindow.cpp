// bare_quick_window: the smallest Qt Quick window of the panel's size and colour, the yardstick
// for the program's start-up in bench/program_cost. Its WM class is "BareQuickWindow".
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("BareQuickWindow"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
Window { width: 360; height: 640; visible: true; color: "#f5f5f7"; title: "Bare Qt Quick window" }
)");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}

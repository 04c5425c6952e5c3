// A window with a text field for the typing tests: prints "ready" once it has the keyboard focus
// and then every change of its text as one JSON string a line, so a test can read exactly what
// arrived.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("key receiver"));
    field.resize(800, 60);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        const QByteArray line = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        std::printf("%s\n", line.mid(1, line.size() - 2).constData());
        std::fflush(stdout);
    });
    field.show();
    field.activateWindow();
    field.raise();
    field.setFocus();
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (field.hasFocus() && field.isActiveWindow()) {
            std::printf("ready\n");
            std::fflush(stdout);
            ready.stop();
        } else {
            field.activateWindow();
        }
    });
    ready.start(20);
    return application.exec();
}

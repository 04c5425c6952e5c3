// A window with a text field for the typing tests: prints "ready" once it has the keyboard focus
// (in Qt and on the X server) and then every change of its text as one JSON string a line, so a
// test can read exactly what arrived. With --multiline the field takes several lines (Return starts
// a new one).
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <cstdio>
#include <memory>

namespace {

// Whether the X server sends the keys to `window` (Qt may take its window for active a moment
// before).
bool hasServerFocus(QApplication& application, WId window)
{
    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return true;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x11->display(), &focus, &revert);
    return focus == Window(window);
}

void report(const QString& text)
{
    const QByteArray line = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    std::printf("%s\n", line.mid(1, line.size() - 2).constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> field;
    if (QApplication::arguments().contains(QStringLiteral("--multiline"))) {
        auto* edit = new QPlainTextEdit;
        QObject::connect(edit, &QPlainTextEdit::textChanged,
                         [edit] { report(edit->toPlainText()); });
        field.reset(edit);
    } else {
        auto* edit = new QLineEdit;
        QObject::connect(edit, &QLineEdit::textChanged, &report);
        field.reset(edit);
    }
    field->setWindowTitle(QStringLiteral("key receiver"));
    field->resize(800, 60);
    field->show();
    field->activateWindow();
    field->raise();
    field->setFocus();
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (field->hasFocus() && field->isActiveWindow() &&
            hasServerFocus(application, field->winId())) {
            std::printf("ready\n");
            std::fflush(stdout);
            ready.stop();
        } else {
            field->activateWindow();
        }
    });
    ready.start(20);
    return application.exec();
}

// A window with a text field for the typing tests: prints "ready" once it has the keyboard focus
// (in Qt and on the X server), then every change of its text as one JSON string a line, so a test
// can read exactly what arrived, and the key symbol of every key press as "key 0x..." (the keypad's
// own symbols, say, reach a terminal as escape sequences). With --multiline the field takes several
// lines (Return starts a new one).
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <cstdio>
#include <memory>

namespace {

// Reports the key symbol of each key press that reaches the field.
class KeyReporter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            std::printf("key 0x%x\n", static_cast<QKeyEvent*>(event)->nativeVirtualKey());
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Xlib's macros (KeyPress) clash with Qt's names: it comes after the code that uses them.
#include <X11/Xlib.h>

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
    KeyReporter keys;
    field->installEventFilter(&keys);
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

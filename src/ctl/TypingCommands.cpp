// quillmarkctl type and keys: typing and key presses into the window that has the focus.
#include "app/QuitSignals.h"
#include "core/QtScheduler.h"
#include "ctl/Commands.h"
#include "desktop/KeyNames.h"
#include "desktop/QtClipboard.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11Focus.h"
#include "desktop/x11/XTestKeyboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>

namespace quillmark::ctl {

namespace {

struct Typing {
    explicit Typing(QuitSignals& quitSignals) : quit(quitSignals) {}

    QuitSignals& quit;
    XTestKeyboard keyboard;
    QtClipboard clipboard;
    X11Focus focus;
    QtScheduler scheduler;
    TextInjector injector{keyboard, clipboard, focus, scheduler,
                          [](std::chrono::milliseconds pause) { QThread::msleep(pause.count()); }};

    /// Runs `request`, then the event loop until it is done (or a signal asks the process to
    /// end) and a clipboard it used is back; returns the exit code, having said why the request
    /// failed.
    int run(const std::function<void(TextInjecting::Done)>& request)
    {
        bool done = false;
        std::optional<Failure> failure;
        request([&](std::optional<Failure> result) {
            failure = std::move(result);
            done = true;
        });
        QEventLoop loop;
        while ((!done && !quit.received()) || injector.isRestoringClipboard())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        if (!done) {
            // Told now, while what it tells is still here, rather than by the injector as it goes.
            injector.cancelPending(Failure{QStringLiteral("stopped")});
            printError(QStringLiteral("stopped before everything was typed"));
            return 1;
        }
        if (failure) {
            printError((keyboard.strokes() ? QStringLiteral("not typed in full: ")
                                           : QStringLiteral("nothing was typed: ")) +
                       failure->description);
            return 1;
        }
        return 0;
    }

    /// Puts the keyboard map back; `code`, or 1 when a window still holds keys of it.
    int putBack(int code)
    {
        const int left = keyboard.lentKeycodes();
        if (keyboard.putBack())
            return code;
        printError(XTestKeyboard::keysLeftText(left));
        return code ? code : 1;
    }
};

/// The selections a helper can serve, as QClipboard modes.
const QList<QClipboard::Mode> handedOverModes{QClipboard::Clipboard, QClipboard::Selection};

bool owns(QClipboard* clipboard, QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

// On X11 a selection lives only as long as its owner. When this process owns the clipboard or the
// primary selection at exit (it put the user's content back after a paste; a terminal's paste
// uses both), a helper takes them over and serves them until other programs have taken them,
// as xclip does; so a script loses nothing.
void handOverSelections()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    QList<QClipboard::Mode> modes;
    for (const QClipboard::Mode mode : handedOverModes) {
        const QMimeData* data = clipboard->mimeData(mode);
        if (owns(clipboard, mode) && data && !data->formats().isEmpty())
            modes.append(mode);
    }
    if (modes.isEmpty())
        return;
    QTemporaryFile file;
    file.setAutoRemove(false);
    if (!file.open())
        return;
    QDataStream out(&file);
    for (const QClipboard::Mode mode : modes) {
        const QMimeData* data = clipboard->mimeData(mode);
        out << qint32(mode) << qint32(data->formats().size());
        for (const QString& format : data->formats())
            out << format << data->data(format);
    }
    file.close();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("serve-clipboard"), file.fileName()})) {
        QFile::remove(file.fileName());
        return;
    }
    // Wait until the helper owns them.
    const QDeadlineTimer deadline(3000);
    QEventLoop loop;
    const auto stillOurs = [&] {
        return std::any_of(modes.cbegin(), modes.cend(),
                           [&](QClipboard::Mode mode) { return owns(clipboard, mode); });
    };
    while (stillOurs() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::AllEvents, 10);
}

// Runs one request with the keyboard put back however the process is asked to end; with
// `servesSelections`, a paste's text stays available to other programs after the process ends.
int typeWith(const std::function<void(Typing&, TextInjecting::Done)>& request,
             bool servesSelections)
{
    // Made first, so that a signal that asks the process to end waits until the keyboard is
    // put back, even during the keyboard's clean-up.
    QuitSignals quit(nullptr);
    int code = 1;
    {
        Typing typing(quit);
        if (!typing.injector.ensureAccessibilityPermission(false)) {
            printError(TextInjector::unavailableText());
        } else {
            // The paste is served while the event loop runs, until the clipboard is put back.
            code = typing.run([&](TextInjecting::Done done) { request(typing, std::move(done)); });
            if (servesSelections)
                handOverSelections();
            code = typing.putBack(code);
        }
    }
    if (const int signal = quit.received())
        QuitSignals::endBy(signal);
    return code;
}

} // namespace

int typeCommand(const QStringList& arguments)
{
    if (arguments.size() != 1 || arguments[0].isEmpty()) {
        printError(QStringLiteral("usage: quillmarkctl type TEXT"));
        return 2;
    }
    return typeWith(
        [&](Typing& typing, TextInjecting::Done done) {
            typing.injector.typeText(arguments[0], std::move(done));
        },
        true);
}

// SPEC is MODIFIER+...+KEY with an optional *COUNT, e.g. cmd+a or backspace*3.
int keysCommand(const QStringList& arguments)
{
    QList<KeyAction> actions;
    for (const QString& spec : arguments) {
        QString keys = spec;
        int repeat = 1;
        if (const qsizetype star = spec.lastIndexOf(u'*'); star > 0) {
            bool ok = false;
            repeat = spec.mid(star + 1).toInt(&ok);
            if (!ok || repeat < 1) {
                printError(QStringLiteral("bad repeat count in '%1'").arg(spec));
                return 2;
            }
            keys = spec.left(star);
        }
        QStringList parts = keys.split(u'+');
        const QString key = parts.takeLast();
        if (key.isEmpty() || !keys::keysym(key)) {
            printError(QStringLiteral("unknown key in '%1'").arg(spec));
            return 2;
        }
        actions.append(KeyAction{key, parts, repeat});
    }
    if (actions.isEmpty()) {
        printError(QStringLiteral("usage: quillmarkctl keys SPEC... (e.g. cmd+a backspace*3)"));
        return 2;
    }
    return typeWith(
        [&](Typing& typing, TextInjecting::Done done) {
            typing.injector.performKeys(actions, std::move(done));
        },
        false);
}

// The helper of handOverSelections: serves the selections in FILE until other programs have
// taken them all.
int serveClipboardCommand(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    QFile file(arguments[0]);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QList<std::pair<QClipboard::Mode, QMimeData*>> served;
    QDataStream in(&file);
    while (!in.atEnd()) {
        qint32 mode = 0, count = 0;
        in >> mode >> count;
        if (in.status() != QDataStream::Ok || !handedOverModes.contains(QClipboard::Mode(mode)) ||
            count < 0)
            break;
        auto* data = new QMimeData;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString format;
            QByteArray bytes;
            in >> format >> bytes;
            if (in.status() == QDataStream::Ok)
                data->setData(format, bytes);
        }
        served.append({QClipboard::Mode(mode), data});
    }
    file.close();
    file.remove();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QList<QClipboard::Mode> modes;
    for (const auto& [mode, data] : served) {
        clipboard->setMimeData(data, mode);
        modes.append(mode);
    }
    if (modes.isEmpty())
        return 1;
    QObject::connect(clipboard, &QClipboard::changed, [clipboard, modes](QClipboard::Mode) {
        if (std::none_of(modes.cbegin(), modes.cend(),
                         [&](QClipboard::Mode mode) { return owns(clipboard, mode); }))
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace quillmark::ctl

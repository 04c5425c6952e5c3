/*
 * Entry point of quillmarkctl. It picks a GUI or a console Qt application from the first argument,
 * prints the usage text on request or when no command is given, and hands the remaining arguments
 * to the named command's function, whose return value becomes the exit status. It also defines the
 * two output helpers the commands share: printLine writes raw bytes to standard output and
 * flushes, and printError writes a line prefixed with the tool's name to standard error.
 */
#include "ctl/Commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace quillmark::ctl {

// Writes the bytes as given, with a newline, and flushes at once. A program reading the output
// through a pipe then sees each line as soon as it is printed.
void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Every error line starts with the tool's name. In C, stderr is not fully buffered, so no flush is
// needed.
void printError(const QString& message)
{
    const QByteArray text = "quillmarkctl: " + message.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

namespace {

// Printed to standard error with status 2 when no command is given, and to standard output with
// status 0 when help is asked for. serve-clipboard is not listed: it is the helper that the type
// command starts.
const char usage[] =
    "usage: quillmarkctl COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  decode                          read gateway JSON messages, one a line, on standard\n"
    "                                  input; print each one decoded as one JSON line\n"
    "  encode CASE [field=value ...]   print the JSON the application sends for a message:\n"
    "                                  hello [sessionId= sampleRate= encoding= format=]\n"
    "                                  setFormat [format=markdown|plaintext]\n"
    "                                  text [text= speak=true|false]\n"
    "                                  screen [imageBase64=]\n"
    "                                  endAudio | bargeIn | ping\n"
    "  link URL [--token-file FILE]    connect to a gateway and print one line per state\n"
    "                                  (state ...), event (event JSON) and audio message\n"
    "                                  (audio N); reads commands on standard input: hello,\n"
    "                                  end_audio, barge_in, ping, text MESSAGE, audio FILE\n"
    "                                  (raw s16le 16 kHz mono, sent in 3200-byte frames at\n"
    "                                  real-time pace; the commands after it wait for its\n"
    "                                  last frame), disconnect, connect, quit; at quit or the\n"
    "                                  end of input what is queued is sent, then it exits\n"
    "                                  (status 1 when something could not be sent)\n"
    "  devices                         microphones and speakers, one a line, tab-separated:\n"
    "                                  input UID NAME default|-\n"
    "                                  output UID NAME default|- muted|unmuted volume V\n"
    "  record --seconds S --out FILE   capture the microphone's frames as they would go to\n"
    "                                  the gateway (16 kHz mono s16le); prints the frame\n"
    "                                  count and the lowest and highest level\n"
    "  play FILE [--rate R]            play raw s16le mono speech (default 24000 Hz) through\n"
    "                                  the speech player in 100 ms chunks at real-time pace;\n"
    "                                  prints how long it took once it has drained\n"
    "  screenshot --out FILE.jpg       the screenshot a turn would send; prints its size\n"
    "  highlight X Y W H MS            highlight a region (fractions of the main screen) for\n"
    "                                  MS milliseconds\n"
    "  notify TITLE BODY               post a desktop notification\n"
    "  type TEXT                       type TEXT into the window that has the focus (pasted\n"
    "                                  from 200 characters on; the clipboard comes back)\n"
    "  keys SPEC...                    press keys, e.g. cmd+a backspace*3 (modifiers shift,\n"
    "                                  ctrl/control, alt/option, cmd/command = Control; a key\n"
    "                                  repeats at most 500 times)\n"
    "  signin                          sign in with Google in the browser; prints the e-mail\n"
    "  token                           whether an ID token is available and how long it\n"
    "                                  stays valid (never the token)\n"
    "  signout                         forget the sign-in here and in the keyring\n"
    "  status [--watch]                the running Quillmark's state, one 'Name: value' a\n"
    "                                  line (IsSignedIn, UserEmail, Connection, IsListening,\n"
    "                                  IsSpeaking, StatusText, then 'Transcript: N' and one\n"
    "                                  '  role: text' line a row); --watch then prints each\n"
    "                                  change as it comes; status 1 when none runs\n"
    "  toggle                          start or stop listening in the running Quillmark\n"
    "                                  (the quillmark beside this tool is started first,\n"
    "                                  in the background, when none runs)\n";

} // namespace

} // namespace quillmark::ctl

int main(int argc, char** argv)
{
    using namespace quillmark::ctl;
    // The desktop commands need a GUI application (windows, screens); the others do not, and
    // run without a display.
    const bool gui =
        argc > 1 &&
        (std::strcmp(argv[1], "screenshot") == 0 || std::strcmp(argv[1], "highlight") == 0 ||
         std::strcmp(argv[1], "type") == 0 || std::strcmp(argv[1], "keys") == 0 ||
         std::strcmp(argv[1], "serve-clipboard") == 0);
    // A desktop command with none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM set stops here
    // with status 1 and a message naming the command. Setting QT_QPA_PLATFORM alone lets it go on
    // without a display.
    if (gui && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        printError(QStringLiteral("%1 needs a graphical session (DISPLAY is not set)")
                       .arg(QString::fromLocal8Bit(argv[1])));
        return 1;
    }
    // Sign-in opens the browser through the desktop when there is one; otherwise it prints the
    // page's address for the user to open.
    const bool hasDisplay =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // signin gets a GUI application only when there is a display. Without one it runs on the
    // console application.
    const bool desktopSignIn = argc > 1 && std::strcmp(argv[1], "signin") == 0 && hasDisplay;
    // The class is decided from raw argv before any Qt object exists. QGuiApplication serves the
    // desktop commands, including serve-clipboard, which needs the clipboard, and signin with a
    // display. QCoreApplication needs no display.
    std::unique_ptr<QCoreApplication> application =
        gui || desktopSignIn ? std::make_unique<QGuiApplication>(argc, argv)
                             : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmarkctl"));

    // Drops the program's own path, leaving the command and its arguments.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == u"help" || arguments.first() == u"--help" ||
        arguments.first() == u"-h") {
        std::fputs(usage, arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? 2 : 0;
    }
    // The command is taken off the list, so each command function sees only its own arguments.
    const QString command = arguments.takeFirst();
    // Names are matched exactly and case-sensitively. The first match returns, and its return
    // value becomes the exit status.
    if (command == u"decode")
        return decodeCommand(arguments);
    if (command == u"encode")
        return encodeCommand(arguments);
    if (command == u"link")
        return linkCommand(arguments);
    if (command == u"devices")
        return devicesCommand(arguments);
    if (command == u"record")
        return recordCommand(arguments);
    if (command == u"play")
        return playCommand(arguments);
    if (command == u"screenshot")
        return screenshotCommand(arguments);
    if (command == u"highlight")
        return highlightCommand(arguments);
    if (command == u"notify")
        return notifyCommand(arguments);
    if (command == u"type")
        return typeCommand(arguments);
    if (command == u"keys")
        return keysCommand(arguments);
    // The helper that type starts when the process still owns a selection at exit. It reads the
    // file named in its one argument.
    if (command == u"serve-clipboard")
        return serveClipboardCommand(arguments);
    if (command == u"signin")
        return signinCommand(arguments);
    if (command == u"token")
        return tokenCommand(arguments);
    if (command == u"signout")
        return signoutCommand(arguments);
    if (command == u"status")
        return statusCommand(arguments);
    if (command == u"toggle")
        return toggleCommand(arguments);
    // An unknown name exits with 2, the usage status.
    printError(QStringLiteral("unknown command '%1'; see 'quillmarkctl help'").arg(command));
    return 2;
}

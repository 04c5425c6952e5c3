#include "ctl/Commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace quillmark::ctl {

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString& message)
{
    const QByteArray text = "quillmarkctl: " + message.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

namespace {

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
    "                                  real-time pace), disconnect, connect, quit\n"
    "  devices                         microphones and speakers, one a line, tab-separated:\n"
    "                                  input UID NAME default|-\n"
    "                                  output UID NAME default|- muted|unmuted volume V\n"
    "  record --seconds S --out FILE   capture the microphone's frames as they would go to\n"
    "                                  the gateway (16 kHz mono s16le); prints the frame\n"
    "                                  count and the lowest and highest level\n"
    "  play FILE [--rate R]            play raw s16le mono speech (default 24000 Hz) through\n"
    "                                  the speech player in 100 ms chunks at real-time pace;\n"
    "                                  prints how long it took once it has drained\n";

} // namespace

} // namespace quillmark::ctl

int main(int argc, char** argv)
{
    using namespace quillmark::ctl;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmarkctl"));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == u"help" || arguments.first() == u"--help" ||
        arguments.first() == u"-h") {
        std::fputs(usage, arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString command = arguments.takeFirst();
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
    printError(QStringLiteral("unknown command '%1'; see 'quillmarkctl help'").arg(command));
    return 2;
}

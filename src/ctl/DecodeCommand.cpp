#include "wire/MessageDescription.h"
#include "wire/ServerMessage.h"
#include "ctl/Commands.h"

#include <QFile>

namespace quillmark::ctl {

// Reads gateway messages, one a line, and prints one description line for each, blank lines
// included, so that output line N always answers input line N.
int decodeCommand(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        printError(QStringLiteral("decode takes no arguments; it reads standard input"));
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        printError(QStringLiteral("cannot read standard input"));
        return 1;
    }
    // On a pipe, atEnd() is only known after a read; an empty read is the end of input.
    for (QByteArray line = input.readLine(); !line.isEmpty(); line = input.readLine()) {
        if (line.endsWith('\n'))
            line.chop(1);
        printLine(describe(ServerMessage::decode(line)));
    }
    return 0;
}

} // namespace quillmark::ctl

/*
 * Parses the arguments in one pass into a `CommandLine`. `--version` and `--help` return at once,
 * and so does any error, which leaves the other fields holding what was read so far. Words that do
 * not start with a dash, a lone `-`, and everything after `--` are collected as URLs. Qt's own
 * options are skipped together with their values.
 */
#include "app/CommandLine.h"

namespace quillmark {

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // After `--`, even dash words are URLs. For example, `-- --toggle` yields the URL
        // `--toggle`.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            result.urls << argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
        } else if (argument == u"--version") {
            result.mode = CommandLine::Mode::version;
            // Later arguments are not checked, so `--version --bogus` still prints the version.
            return result;
        } else if (argument == u"--help" || argument == u"-h") {
            result.mode = CommandLine::Mode::help;
            return result;
        } else if (argument == u"--toggle") {
            result.mode = CommandLine::Mode::toggle;
        } else if (argument == u"--background") {
            result.background = true;
        } else if (argument == u"--home" || argument.startsWith(u"--home=")) {
            // `--home=/x` takes `mid(7)`, which is `/x`, because `--home=` is 7 characters long.
            const bool joined = argument.startsWith(u"--home=");
            // A bare `--home` given as the last argument has no value to take.
            if (!joined && i + 1 >= arguments.size()) {
                result.error = QStringLiteral("--home needs a folder.");
                return result;
            }
            result.home = joined ? argument.mid(7) : arguments.at(++i);
            // This catches both `--home=` and an empty separate value.
            if (result.home.isEmpty()) {
                result.error = QStringLiteral("--home needs a folder.");
                return result;
            }
        } else if (argument == u"-platform" || argument == u"-display" || argument == u"-name") {
            // When the Qt option is last, `i` passes the end and the loop simply stops.
            ++i; // Qt's own option and its value
        } else {
            result.error = QStringLiteral("Unknown option %1.").arg(argument);
            return result;
        }
    }
    // The check runs after the loop, so the order does not matter: both `x --toggle` and `--toggle
    // x` are refused.
    if (result.mode == CommandLine::Mode::toggle && !result.urls.isEmpty())
        result.error = QStringLiteral("--toggle takes no URLs.");
    return result;
}

QString homeFolder(const CommandLine& commandLine, const QString& environment)
{
    // When both `--home` and the environment value are empty, the result is "".
    return commandLine.home.isEmpty() ? environment : commandLine.home;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: quillmark [OPTION...] [URL...]\n"
        "Quillmark, the desktop voice agent. A second start brings the running one to the\n"
        "front and hands it the URLs (sign-in answers).\n"
        "\n"
        "  --toggle        start or stop listening in the running Quillmark (started first\n"
        "                  when none runs), then end\n"
        "  --background    start without showing the panel\n"
        "  --home DIR      keep the settings (Quillmark.conf) in DIR and look for\n"
        "                  identity.conf there first (also QUILLMARK_HOME)\n"
        "  --version       print the version\n"
        "  -h, --help      print this help\n");
}

QString versionText()
{
    // `QUILLMARK_VERSION` must be defined at build time as a string literal for `QStringLiteral`
    // to accept it.
    return QStringLiteral("quillmark %1\n").arg(QStringLiteral(QUILLMARK_VERSION));
}

} // namespace quillmark

#pragma once

#include <QString>
#include <QStringList>

namespace quillmark {

/// What the `quillmark` command line asks for.
struct CommandLine {
    enum class Mode {
        run,     ///< start (or bring the running instance to the front; hand it the URLs)
        version, ///< print the version and end
        help,    ///< print the usage and end
        toggle,  ///< toggle listening in the running instance (started first when none runs)
    };
    Mode mode = Mode::run;
    /// Start without showing the panel (login, bus activation).
    bool background = false;
    /// `--home DIR`: the folder for the settings file and identity.conf; "" for the default.
    QString home;
    /// URLs to hand to the sign-in client, in order.
    QStringList urls;
    /// Why the command line cannot be used; "" when it can.
    QString error;
};

/// Reads the arguments after the program's name. Options: `--version`, `--help` (`-h`),
/// `--toggle`, `--background`, `--home DIR` (`--home=DIR`); everything else not starting with a
/// dash is a URL; `--` ends the options. Options of Qt itself (`-platform NAME`, `-display
/// NAME`, `-name NAME`) are left alone with their values.
CommandLine parseCommandLine(const QStringList& arguments);

/// The folder the program keeps its settings in: `--home`, else QUILLMARK_HOME (`environment`),
/// else "" (the desktop's usual configuration folder).
QString homeFolder(const CommandLine& commandLine, const QString& environment);

QString usageText();
QString versionText();

} // namespace quillmark

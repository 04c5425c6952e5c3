#pragma once

#include "backend/auth/GoogleSignIn.h"

#include <QStringList>

#include <functional>

namespace quillmark {

/// One command named by $BROWSER, with the address in place: the program and its arguments.
struct BrowserCommand {
    QString program;
    QStringList arguments;
    bool operator==(const BrowserCommand&) const = default;
};

/// The user's web browser: the first command of $BROWSER that starts, as command-line tools do,
/// and else the desktop's (xdg-open and its kin).
class SystemBrowser final : public BrowserOpener {
public:
    /// Starts a program with its arguments, without a shell; whether it started.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

    /// `browsers` is the value of $BROWSER (read when the object is made, by default).
    explicit SystemBrowser(QString browsers = qEnvironmentVariable("BROWSER"));

    bool open(const QUrl& url) override;

    /// The commands of a $BROWSER value for `url`, in order: a colon-separated list, each entry
    /// split into words at spaces (double quotes keep a word together; nothing is expanded) and
    /// given the address in place of "%s" ("%%" is a "%"), or after its last word when it has no
    /// "%s". The address is always one argument.
    static QList<BrowserCommand> commandsFor(const QString& browsers, const QUrl& url);
    /// Starts the first of those commands that starts; false when none did or none is named.
    static bool openWithBrowserVariable(const QString& browsers, const QUrl& url,
                                        const Starter& start = startDetached);
    static bool startDetached(const QString& program, const QStringList& arguments);

private:
    QString m_browsers;
};

} // namespace quillmark

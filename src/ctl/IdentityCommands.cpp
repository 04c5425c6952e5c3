// quillmarkctl signin, token and signout: the sign-in of this user, as the program keeps it.
#include "app/SystemBrowser.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/KeyringSessionStore.h"
#include "core/QtScheduler.h"
#include "ctl/Commands.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace quillmark::ctl {

namespace {

/// Runs the first command of $BROWSER that starts, as command-line tools do: a colon-separated
/// list of commands, each given the address in place of "%s" (or after its last argument). The
/// address is one argument; no shell is involved. False when none started.
bool openWithBrowserVariable(const QString& browsers, const QUrl& url)
{
    const QString address = QString::fromLatin1(url.toEncoded());
    for (const QString& entry : browsers.split(u':', Qt::SkipEmptyParts)) {
        QStringList words = QProcess::splitCommand(entry);
        if (words.isEmpty())
            continue;
        bool placed = false;
        for (QString& word : words) {
            QString expanded;
            for (qsizetype i = 0; i < word.size(); ++i) {
                const QChar next = i + 1 < word.size() ? word[i + 1] : QChar();
                if (word[i] == u'%' && next == u's') {
                    expanded += address;
                    placed = true;
                    ++i;
                } else if (word[i] == u'%' && next == u'%') {
                    expanded += u'%';
                    ++i;
                } else {
                    expanded += word[i];
                }
            }
            word = expanded;
        }
        if (!placed)
            words.append(address);
        const QString program = words.takeFirst();
        if (QProcess::startDetached(program, words))
            return true;
    }
    return false;
}

/// Prints the page's address too, for when no browser comes up; follows $BROWSER when it is set,
/// with or without a display, and the desktop's browser otherwise.
class AnnouncingBrowser final : public BrowserOpener {
public:
    bool open(const QUrl& url) override
    {
        std::fprintf(stderr, "Sign-in page: %s\n", url.toEncoded().constData());
        const QString browsers = qEnvironmentVariable("BROWSER");
        if (!browsers.isEmpty() && openWithBrowserVariable(browsers, url))
            return true;
        // Without a desktop session the address above is the way in.
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? m_browser.open(url)
                                                                            : true;
    }

private:
    SystemBrowser m_browser;
};

struct Identity {
    QtScheduler scheduler;
    KeyringSessionStore store;
    AnnouncingBrowser browser;
    AuthService auth{IdentityConfig::load(), store, browser, scheduler};

    /// Waits until the keyring has taken what was written to it.
    void settle()
    {
        const QDeadlineTimer deadline(5000);
        QEventLoop loop;
        QTimer wake; // the deadline is looked at even when nothing else happens
        wake.start(20);
        while (store.pendingJobs() > 0 && !deadline.hasExpired())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }

    /// Restores the stored session, as the program does at start.
    void restore()
    {
        QEventLoop loop;
        auth.onAuthChange = [&loop] { loop.quit(); };
        auth.bootstrap();
        loop.exec();
        auth.onAuthChange = nullptr;
    }
};

} // namespace

int signinCommand(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        printError(QStringLiteral("signin takes no arguments"));
        return 2;
    }
    Identity identity;
    std::optional<Failure> result;
    QEventLoop loop;
    identity.auth.signIn([&](std::optional<Failure> failure) {
        result = failure;
        loop.quit();
    });
    if (!result && identity.auth.isSignedIn() == false)
        loop.exec();
    if (result) {
        printError(QStringLiteral("Sign-in failed: ") + result->description);
        return 1;
    }
    identity.settle();
    printLine(identity.auth.currentUserEmail().value_or(QStringLiteral("signed in")).toUtf8());
    return 0;
}

// Whether a token is available and how long it stays valid; never the token itself.
int tokenCommand(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        printError(QStringLiteral("token takes no arguments"));
        return 2;
    }
    Identity identity;
    identity.restore();
    std::optional<TokenResult> token;
    QEventLoop loop;
    identity.auth.idToken([&](TokenResult result) {
        token = std::move(result);
        loop.quit();
    });
    if (!token)
        loop.exec();
    identity.settle(); // a refreshed session is written to the keyring before the program ends
    if (const auto* failure = std::get_if<Failure>(&*token)) {
        printLine("no token: " + failure->description.toUtf8());
        return 1;
    }
    printLine(QStringLiteral("token available, valid for %1 s")
                  .arg(identity.auth.tokenValidity().value_or(std::chrono::seconds(0)).count())
                  .toUtf8());
    return 0;
}

int signoutCommand(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        printError(QStringLiteral("signout takes no arguments"));
        return 2;
    }
    Identity identity;
    identity.restore();
    (void)identity.auth.signOut();
    identity.settle();
    printLine("signed out");
    return 0;
}

} // namespace quillmark::ctl

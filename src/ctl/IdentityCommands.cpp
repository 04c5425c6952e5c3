// quillmarkctl signin, token and signout: the sign-in of this user, as the program keeps it.
#include "app/SystemBrowser.h"
#include "backend/auth/AuthService.h"
#include "backend/auth/KeyringSessionStore.h"
#include "core/QtScheduler.h"
#include "ctl/Commands.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <cstdio>

namespace quillmark::ctl {

namespace {

/// Prints the page's address too, for when no browser comes up; follows $BROWSER when it is set,
/// with or without a display, and the desktop's browser otherwise.
class AnnouncingBrowser final : public BrowserOpener {
public:
    bool open(const QUrl& url) override
    {
        std::fprintf(stderr, "Sign-in page: %s\n", url.toEncoded().constData());
        const QString browsers = qEnvironmentVariable("BROWSER");
        if (!browsers.isEmpty() && SystemBrowser::openWithBrowserVariable(browsers, url))
            return true;
        // Without a desktop session the address above is the way in.
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? m_browser.open(url)
                                                                            : true;
    }

private:
    SystemBrowser m_browser{QString()}; // the desktop's: $BROWSER was tried above
};

struct Identity {
    QtScheduler scheduler;
    IdentityConfig config = IdentityConfig::load();
    KeyringSessionStore store{QStringLiteral("Quillmark"), config.projectId};
    AnnouncingBrowser browser;
    AuthService auth{config, store, browser, scheduler};

    /// Waits until the keyring has taken what was written to it.
    void settle() { store.waitForPendingJobs(std::chrono::seconds(5)); }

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

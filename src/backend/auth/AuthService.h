#pragma once

#include "backend/auth/GoogleSignIn.h"
#include "backend/auth/IdentityPlatform.h"
#include "core/AuthProviding.h"

#include <QObject>

namespace quillmark {

/// Where the signed-in session is kept between runs. Main thread.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    /// Hands over the stored session, or nothing, later on the main thread.
    virtual void load(std::function<void(std::optional<IdentitySession>)> done) = 0;
    virtual void save(const IdentitySession& session) = 0;
    virtual void clear() = 0;
};

/// A store that keeps the session for this run only.
class MemorySessionStore final : public SessionStore {
public:
    void load(std::function<void(std::optional<IdentitySession>)> done) override
    {
        done(m_session);
    }
    void save(const IdentitySession& session) override { m_session = session; }
    void clear() override { m_session.reset(); }

private:
    std::optional<IdentitySession> m_session;
};

/// Sign-in with a Google account to the identity platform, and the ID token the gateway
/// connection presents. `isSignedIn` and `currentUserEmail` change only when the service
/// reports a user (or none), and `onAuthChange` follows every report. Main thread.
///
/// A stored session counts as signed in at once; it is forgotten only when the identity platform
/// refuses it (the refresh token invalid or expired, the user disabled or gone), never because a
/// refresh could not be made (no network, a time-out, a server error). An answer that arrives
/// for a session that is no longer current (signed out, or another user signed in) is dropped.
class AuthService final : public QObject, public AuthProviding {
    Q_OBJECT
public:
    /// An ID token this close to its expiry is refreshed before it is handed out.
    static constexpr std::chrono::minutes refreshMargin{5};

    AuthService(IdentityConfig config, SessionStore& store, BrowserOpener& browser,
                Scheduler& scheduler, QObject* parent = nullptr);

    bool isSignedIn() const override { return m_isSignedIn; }
    std::optional<QString> currentUserEmail() const override { return m_email; }
    bool isRestoring() const override { return m_restoring; }
    /// Restores a stored session (the user counts as signed in at once), then refreshes its
    /// token.
    void bootstrap() override;
    /// Runs the interactive sign-in. While one runs, another request brings its page up again
    /// and hears the same outcome.
    void signIn(std::function<void(std::optional<Failure>)> done) override;
    void idToken(std::function<void(TokenResult)> done) override;
    /// Forgets the session here and in the store, ends a sign-in under way, then reports no
    /// user. It does not fail.
    std::optional<Failure> signOut() override;

    /// A URL opened with the program: the answer of the sign-in page when it comes that way.
    /// Returns whether the sign-in used it.
    bool handleOpenUrl(const QUrl& url) { return m_google.handleRedirectUrl(url); }

    /// How long the current ID token stays valid; nothing when signed out.
    std::optional<std::chrono::seconds> tokenValidity() const;

    /// The clock token lifetimes are reckoned by (tests move it).
    void setClock(IdentityPlatform::Clock clock);

private:
    /// Makes `session` the current one (or none) and reports it.
    void adopt(std::optional<IdentitySession> session);
    /// Refreshes the current session's ID token; callers that come while a refresh runs wait
    /// for the same answer.
    void refresh(std::function<void(TokenResult)> done);
    void refreshed(quint64 generation, IdentityPlatform::Result result);
    void signedInWithGoogle(GoogleSignIn::Result google);
    void finishSignIn(const std::optional<Failure>& failure);

    IdentityPlatform m_platform;
    SessionStore& m_store;
    GoogleSignIn m_google;
    bool m_bootstrapped = false;
    bool m_restoring = false; ///< the stored session is being read
    std::optional<IdentitySession> m_session;
    quint64 m_generation = 0; ///< changes with every adopted session, and at sign-out
    std::vector<std::function<void(TokenResult)>> m_refreshWaiters;
    std::vector<std::function<void(std::optional<Failure>)>> m_signInWaiters;
    quint64 m_signInAttempt = 0; ///< an answer for an older attempt was cancelled
    bool m_isSignedIn = false;
    std::optional<QString> m_email;
    IdentityPlatform::Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace quillmark

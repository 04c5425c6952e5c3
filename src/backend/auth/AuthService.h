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
class AuthService final : public QObject, public AuthProviding {
    Q_OBJECT
public:
    /// An ID token this close to its expiry is refreshed before it is handed out.
    static constexpr std::chrono::minutes refreshMargin{5};

    AuthService(IdentityConfig config, SessionStore& store, BrowserOpener& browser,
                Scheduler& scheduler, QObject* parent = nullptr);

    bool isSignedIn() const override { return m_isSignedIn; }
    std::optional<QString> currentUserEmail() const override { return m_email; }
    /// Restores a stored session silently (refreshing its token), then reports the user.
    void bootstrap() override;
    void signIn(std::function<void(std::optional<Failure>)> done) override;
    void idToken(std::function<void(TokenResult)> done) override;
    /// Forgets the session here and in the store, then reports no user.
    void signOut();

    /// How long the current ID token stays valid; nothing when signed out.
    std::optional<std::chrono::seconds> tokenValidity() const;

    /// The clock token lifetimes are reckoned by (tests move it).
    void setClock(IdentityPlatform::Clock clock);

private:
    void adopt(std::optional<IdentitySession> session);

    IdentityPlatform m_platform;
    SessionStore& m_store;
    GoogleSignIn m_google;
    bool m_bootstrapped = false;
    std::optional<IdentitySession> m_session;
    bool m_isSignedIn = false;
    std::optional<QString> m_email;
    IdentityPlatform::Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace quillmark

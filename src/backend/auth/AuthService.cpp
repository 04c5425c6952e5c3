#include "backend/auth/AuthService.h"

#include "backend/auth/AuthError.h"

#include <QPointer>

namespace quillmark {

AuthService::AuthService(IdentityConfig config, SessionStore& store, BrowserOpener& browser,
                         Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_platform(std::move(config), scheduler), m_store(store),
      m_google(scheduler, browser)
{
}

void AuthService::bootstrap()
{
    if (m_bootstrapped)
        return;
    m_bootstrapped = true;
    m_restoring = true;
    const quint64 generation = m_generation;
    m_store.load(
        [self = QPointer<AuthService>(this), generation](std::optional<IdentitySession> stored) {
            // A sign-in or sign-out that came first has the last word.
            if (!self || self->m_generation != generation)
                return;
            if (!stored) {
                self->adopt(std::nullopt);
                return;
            }
            // The returning user is signed in at once; the refresh checks the session behind it,
            // unless the report's receiver has signed out already (the session adopted here is
            // no longer current).
            self->adopt(*stored);
            if (self && self->m_generation == generation + 1)
                self->refresh([](TokenResult) {});
        });
}

void AuthService::signIn(std::function<void(std::optional<Failure>)> done)
{
    const IdentityConfig& config = m_platform.config();
    if (config.clientId.isEmpty()) {
        done(failure(AuthError::googleProviderNotEnabled));
        return;
    }
    m_signInWaiters.push_back(std::move(done));
    if (m_signInWaiters.size() > 1) {
        m_google.showPageAgain(); // while the browser step runs; afterwards there is no page
        return;
    }
    m_google.start({config.clientId, config.clientSecret, config.authUri, config.tokenUri},
                   [self = QPointer<AuthService>(this)](GoogleSignIn::Result google) {
                       if (self)
                           self->signedInWithGoogle(std::move(google));
                   });
}

void AuthService::signedInWithGoogle(GoogleSignIn::Result google)
{
    if (const auto* error = std::get_if<Failure>(&google)) {
        finishSignIn(*error);
        return;
    }
    const GoogleTokens tokens = std::get<GoogleTokens>(google);
    const quint64 attempt = m_signInAttempt;
    m_platform.signInWithGoogle(
        tokens.idToken, tokens.accessToken,
        [self = QPointer<AuthService>(this), attempt](IdentityPlatform::Result result) {
            if (!self || self->m_signInAttempt != attempt)
                return; // signed out meanwhile: the sign-in was cancelled
            if (!std::holds_alternative<IdentitySession>(result)) {
                self->finishSignIn(IdentityPlatform::failureOf(result));
                return;
            }
            const IdentitySession session = std::get<IdentitySession>(result);
            self->m_store.save(session);
            self->finishSignIn(std::nullopt);
            self->adopt(session);
        });
}

void AuthService::finishSignIn(const std::optional<Failure>& failure)
{
    for (auto& done : std::exchange(m_signInWaiters, {}))
        done(failure);
}

void AuthService::idToken(std::function<void(TokenResult)> done)
{
    if (!m_session) {
        done(failure(AuthError::notSignedIn));
        return;
    }
    const qint64 secondsLeft = m_clock().secsTo(m_session->expiresAt);
    if (m_session->expiresAt.isValid() &&
        secondsLeft > std::chrono::seconds(refreshMargin).count()) {
        done(m_session->idToken);
        return;
    }
    refresh(std::move(done));
}

void AuthService::refresh(std::function<void(TokenResult)> done)
{
    m_refreshWaiters.push_back(std::move(done));
    if (m_refreshWaiters.size() > 1)
        return; // the refresh under way answers this caller too
    m_platform.refresh(*m_session, [self = QPointer<AuthService>(this),
                                    generation = m_generation](IdentityPlatform::Result result) {
        if (self)
            self->refreshed(generation, std::move(result));
    });
}

void AuthService::refreshed(quint64 generation, IdentityPlatform::Result result)
{
    // Its waiters were handed on when the session changed; it concerns no session now.
    if (generation != m_generation)
        return;
    std::vector<std::function<void(TokenResult)>> waiters = std::exchange(m_refreshWaiters, {});
    if (auto* session = std::get_if<IdentitySession>(&result)) {
        m_session = *session;
        m_store.save(*m_session);
        for (auto& done : waiters)
            done(m_session->idToken);
        return;
    }
    const Failure failure = IdentityPlatform::failureOf(result);
    for (auto& done : waiters)
        done(failure);
    if (std::holds_alternative<IdentityRefusal>(result) && generation == m_generation) {
        // The platform will never take this session again: the user is signed out.
        m_store.clear();
        adopt(std::nullopt);
    }
}

std::optional<Failure> AuthService::signOut()
{
    ++m_signInAttempt;
    m_google.cancel();
    finishSignIn(Failure{GoogleSignIn::cancelledText()});
    m_store.clear();
    adopt(std::nullopt);
    return std::nullopt;
}

std::optional<std::chrono::seconds> AuthService::tokenValidity() const
{
    if (!m_session)
        return std::nullopt;
    return std::chrono::seconds(std::max<qint64>(0, m_clock().secsTo(m_session->expiresAt)));
}

void AuthService::setClock(IdentityPlatform::Clock clock)
{
    m_clock = clock;
    m_platform.setClock(std::move(clock));
}

void AuthService::adopt(std::optional<IdentitySession> session)
{
    ++m_generation;
    m_restoring = false;
    m_session = std::move(session);
    m_isSignedIn = m_session.has_value();
    m_email = m_session ? m_session->email : std::nullopt;
    // Whoever waits for a refresh of the session before is answered for this one.
    std::vector<std::function<void(TokenResult)>> waiters = std::exchange(m_refreshWaiters, {});
    if (onAuthChange)
        onAuthChange();
    for (auto& done : waiters)
        idToken(std::move(done));
}

} // namespace quillmark

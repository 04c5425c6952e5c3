#include "backend/auth/AuthService.h"

#include "backend/auth/AuthError.h"

#include <QPointer>

namespace quillmark {

AuthService::AuthService(IdentityConfig config, SessionStore& store, BrowserOpener& browser,
                         Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_platform(std::move(config)), m_store(store), m_google(scheduler, browser)
{
}

void AuthService::bootstrap()
{
    if (m_bootstrapped)
        return;
    m_bootstrapped = true;
    m_store.load([self = QPointer<AuthService>(this)](std::optional<IdentitySession> stored) {
        if (!self)
            return;
        if (!stored) {
            self->adopt(std::nullopt);
            return;
        }
        self->m_platform.refresh(*stored, [self](IdentityPlatform::Result result) {
            if (!self)
                return;
            if (auto* session = std::get_if<IdentitySession>(&result)) {
                self->m_store.save(*session);
                self->adopt(*session);
            } else {
                // The stored session is no longer valid: forget it.
                self->m_store.clear();
                self->adopt(std::nullopt);
            }
        });
    });
}

void AuthService::signIn(std::function<void(std::optional<Failure>)> done)
{
    const IdentityConfig& config = m_platform.config();
    if (config.clientId.isEmpty()) {
        done(failure(AuthError::googleProviderNotEnabled));
        return;
    }
    m_google.start(
        {config.clientId, config.clientSecret, config.authUri, config.tokenUri},
        [this, done = std::move(done)](GoogleSignIn::Result google) {
            if (auto* error = std::get_if<Failure>(&google)) {
                done(*error);
                return;
            }
            const GoogleTokens tokens = std::get<GoogleTokens>(google);
            m_platform.signInWithGoogle(
                tokens.idToken, tokens.accessToken,
                [self = QPointer<AuthService>(this), done](IdentityPlatform::Result result) {
                    if (!self)
                        return;
                    if (auto* error = std::get_if<Failure>(&result)) {
                        done(*error);
                        return;
                    }
                    const IdentitySession session = std::get<IdentitySession>(result);
                    self->m_store.save(session);
                    done(std::nullopt);
                    self->adopt(session);
                });
        });
}

void AuthService::idToken(std::function<void(TokenResult)> done)
{
    if (!m_session) {
        done(failure(AuthError::notSignedIn));
        return;
    }
    const qint64 secondsLeft = m_clock().secsTo(m_session->expiresAt);
    if (secondsLeft > std::chrono::seconds(refreshMargin).count()) {
        done(m_session->idToken);
        return;
    }
    m_platform.refresh(*m_session, [self = QPointer<AuthService>(this),
                                    done = std::move(done)](IdentityPlatform::Result result) {
        if (!self)
            return;
        if (auto* error = std::get_if<Failure>(&result)) {
            done(*error);
            return;
        }
        self->m_session = std::get<IdentitySession>(result);
        self->m_store.save(*self->m_session);
        done(self->m_session->idToken);
    });
}

void AuthService::signOut()
{
    m_google.cancel();
    m_store.clear();
    adopt(std::nullopt);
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
    m_session = std::move(session);
    m_isSignedIn = m_session.has_value();
    m_email = m_session ? m_session->email : std::nullopt;
    if (onAuthChange)
        onAuthChange();
}

} // namespace quillmark

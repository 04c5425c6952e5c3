#pragma once

#include "backend/auth/IdentityConfig.h"
#include "core/Failure.h"
#include "core/Scheduler.h"

#include <QDateTime>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <optional>
#include <variant>

class QNetworkReply;

namespace quillmark {

/// A signed-in user of the identity platform.
struct IdentitySession {
    QString idToken;
    QString refreshToken;
    QString userId;
    std::optional<QString> email;
    QDateTime expiresAt; ///< when the ID token stops being valid (UTC)
};

/// The identity platform's definite "no": the refresh token is invalid or expired, or the user
/// is disabled or gone. The session behind it can never work again.
struct IdentityRefusal {
    QString code; ///< the platform's error code, e.g. "USER_DISABLED"
    Failure failure;
};

/// The identity platform's REST API: Google tokens in, the user's session out; and fresh ID
/// tokens for a refresh token. Every request ends within `identityRequestTimeout`. Main thread;
/// answers arrive on it.
class IdentityPlatform final : public QObject {
    Q_OBJECT
public:
    /// A session; a refusal; or a failure that says nothing about the session (no network, a
    /// time-out, a server error, a captive portal's page), after which it is kept.
    using Result = std::variant<IdentitySession, IdentityRefusal, Failure>;

    IdentityPlatform(IdentityConfig config, Scheduler& scheduler, QObject* parent = nullptr);

    /// accounts:signInWithIdp with Google's ID and access tokens.
    void signInWithGoogle(const QString& googleIdToken, const QString& googleAccessToken,
                          std::function<void(Result)> done);
    /// A new ID token for `session`'s refresh token; the e-mail is kept.
    void refresh(const IdentitySession& session, std::function<void(Result)> done);

    const IdentityConfig& config() const { return m_config; }

    /// The clock expiry times are reckoned by (UTC).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    /// The text of any result that is not a session.
    static const Failure& failureOf(const Result& result);

private:
    QDateTime expiry(const QJsonValue& seconds) const;

    IdentityConfig m_config;
    Scheduler& m_scheduler;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    QNetworkAccessManager m_network;
};

} // namespace quillmark

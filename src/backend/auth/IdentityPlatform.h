#pragma once

#include "backend/auth/IdentityConfig.h"
#include "core/Failure.h"

#include <QDateTime>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <optional>
#include <variant>

namespace quillmark {

/// A signed-in user of the identity platform.
struct IdentitySession {
    QString idToken;
    QString refreshToken;
    QString userId;
    std::optional<QString> email;
    QDateTime expiresAt; ///< when the ID token stops being valid (UTC)
};

/// The identity platform's REST API: Google tokens in, the user's session out; and fresh ID
/// tokens for a refresh token. Main thread; answers arrive on it.
class IdentityPlatform final : public QObject {
    Q_OBJECT
public:
    using Result = std::variant<IdentitySession, Failure>;

    explicit IdentityPlatform(IdentityConfig config, QObject* parent = nullptr);

    /// accounts:signInWithIdp with Google's ID and access tokens.
    void signInWithGoogle(const QString& googleIdToken, const QString& googleAccessToken,
                          std::function<void(Result)> done);
    /// A new ID token for `session`'s refresh token; the e-mail is kept.
    void refresh(const IdentitySession& session, std::function<void(Result)> done);

    const IdentityConfig& config() const { return m_config; }

    /// The clock expiry times are reckoned by (UTC).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    QDateTime expiry(const QJsonValue& seconds) const;

    IdentityConfig m_config;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    QNetworkAccessManager m_network;
};

} // namespace quillmark

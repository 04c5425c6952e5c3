#pragma once

#include "backend/auth/AuthService.h"

namespace QKeychain {
class Job;
}

namespace quillmark {

/// The session in the desktop's keyring (the Secret Service, through QtKeychain): the refresh
/// token and what is needed to restore the user. Where no keyring answers, the session is kept
/// in memory for this run only; it is never written in the clear. Main thread.
class KeyringSessionStore final : public QObject, public SessionStore {
    Q_OBJECT
public:
    explicit KeyringSessionStore(QString service = QStringLiteral("Quillmark"),
                                 QObject* parent = nullptr);

    void load(std::function<void(std::optional<IdentitySession>)> done) override;
    void save(const IdentitySession& session) override;
    void clear() override;

    /// False once the keyring failed to answer (not when it simply had no session).
    bool keyringAvailable() const { return m_keyringAvailable; }
    /// Writes and deletions the keyring has not confirmed yet (a program about to end waits
    /// for them).
    int pendingJobs() const { return m_pendingJobs; }

    static QByteArray serialize(const IdentitySession& session);
    static std::optional<IdentitySession> deserialize(const QByteArray& data);

private:
    QString m_service;
    void track(QKeychain::Job* job);

    bool m_keyringAvailable = true;
    int m_pendingJobs = 0;
    std::optional<IdentitySession> m_memory;
};

} // namespace quillmark

#pragma once

#include "backend/auth/AuthService.h"

#include <chrono>

namespace QKeychain {
class Job;
}

namespace quillmark {

/// The session in the desktop's keyring (the Secret Service, through QtKeychain): the refresh
/// token and what is needed to restore the user. Where no keyring answers, the session is kept
/// in memory for this run only; it is never written in the clear. Main thread.
///
/// The identity emulator's offline projects ("demo-...") have entries of their own, so a local
/// or test run never replaces the session of the product's project. A real project's entry keeps
/// the name it has always had ("identity-session"), so a session stored before stays readable.
class KeyringSessionStore final : public QObject, public SessionStore {
    Q_OBJECT
public:
    /// `service` names the keyring entries' owner ("Quillmark" for the program); `projectId` is
    /// the identity project whose session this store keeps.
    KeyringSessionStore(QString service, const QString& projectId, QObject* parent = nullptr);

    void load(std::function<void(std::optional<IdentitySession>)> done) override;
    void save(const IdentitySession& session) override;
    void clear() override;

    /// False once the keyring failed to answer (not when it simply had no session).
    bool keyringAvailable() const { return m_keyringAvailable; }
    /// Runs the event loop until the keyring has confirmed every write and deletion or `limit`
    /// has passed; true when nothing is pending any more. A program that ends right after a
    /// sign-out (or a refresh) calls it last, so the keyring is not left holding a session that
    /// the user no longer has (or an older one).
    bool waitForPendingJobs(std::chrono::milliseconds limit);

    /// The entry's key for an identity project's session.
    static QString entryKey(const QString& projectId);

    static QByteArray serialize(const IdentitySession& session);
    static std::optional<IdentitySession> deserialize(const QByteArray& data);

private:
    QString m_service;
    QString m_key;
    void track(QKeychain::Job* job);

    bool m_keyringAvailable = true;
    int m_pendingJobs = 0;
    std::optional<IdentitySession> m_memory;
};

} // namespace quillmark

#include "backend/auth/KeyringSessionStore.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace quillmark {

namespace {

// A job belongs to nobody and deletes itself once it has finished: the keyring's answer holds
// on to the job, so a job deleted while it runs (with a store that goes first) would be called
// after its end. The store's own handlers are connected with the store as their context and go
// with it.
template <typename Job> Job* newJob(const QString& service, const QString& key)
{
    auto* job = new Job(service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setInsecureFallback(false);
    return job;
}

} // namespace

KeyringSessionStore::KeyringSessionStore(QString service, const QString& projectId, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_key(entryKey(projectId))
{
}

QString KeyringSessionStore::entryKey(const QString& projectId)
{
    // A real project, whether built in or given in identity.conf, keeps the name its stored
    // sessions already have. The identity emulator's offline projects ("demo-...", as a local
    // run uses) get entries of their own, so a local run never replaces the user's session.
    const QString key = QStringLiteral("identity-session");
    if (!projectId.startsWith(u"demo-"))
        return key;
    return key + u'/' + projectId;
}

QByteArray KeyringSessionStore::serialize(const IdentitySession& session)
{
    // The ID token is not kept: it is short-lived and comes back with a refresh.
    QJsonObject object{{QStringLiteral("refreshToken"), session.refreshToken},
                       {QStringLiteral("userId"), session.userId}};
    if (session.email)
        object.insert(QStringLiteral("email"), *session.email);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<IdentitySession> KeyringSessionStore::deserialize(const QByteArray& data)
{
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    const QString refreshToken = object.value(u"refreshToken").toString();
    if (refreshToken.isEmpty())
        return std::nullopt;
    IdentitySession session;
    session.refreshToken = refreshToken;
    session.userId = object.value(u"userId").toString();
    if (object.contains(u"email"))
        session.email = object.value(u"email").toString();
    return session;
}

void KeyringSessionStore::load(std::function<void(std::optional<IdentitySession>)> done)
{
    auto* job = newJob<QKeychain::ReadPasswordJob>(m_service, m_key);
    connect(job, &QKeychain::Job::finished, this,
            [this, done = std::move(done)](QKeychain::Job* finished) {
                const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
                if (read->error() == QKeychain::NoError) {
                    done(deserialize(read->binaryData()));
                } else {
                    if (read->error() != QKeychain::EntryNotFound)
                        m_keyringAvailable = false;
                    done(m_memory);
                }
            });
    job->start();
}

void KeyringSessionStore::save(const IdentitySession& session)
{
    m_memory = session;
    if (!m_keyringAvailable)
        return;
    auto* job = newJob<QKeychain::WritePasswordJob>(m_service, m_key);
    job->setBinaryData(serialize(session));
    track(job);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError)
            m_keyringAvailable = false; // it stays in memory
    });
    job->start();
}

void KeyringSessionStore::clear()
{
    m_memory.reset();
    auto* job = newJob<QKeychain::DeletePasswordJob>(m_service, m_key);
    track(job);
    job->start();
}

bool KeyringSessionStore::waitForPendingJobs(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer wake; // the deadline is looked at even when nothing else happens
    wake.start(20);
    while (m_pendingJobs > 0 && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    return m_pendingJobs == 0;
}

void KeyringSessionStore::track(QKeychain::Job* job)
{
    // Counted until the keyring answers: the job object itself goes only when the event loop
    // gets back to deleting, which a program waiting in a nested loop never lets happen.
    ++m_pendingJobs;
    connect(job, &QKeychain::Job::finished, this, [this] { --m_pendingJobs; });
}

} // namespace quillmark

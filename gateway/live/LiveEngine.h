#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace quillmark::gateway::live {

class LiveWorker;

/// The thread on which the live sessions recognise and synthesise speech, off the sockets'
/// thread. Speech synthesis is global to the process, so it all happens on this one thread.
class LiveEngine {
public:
    /// The rate of the speech sent to clients.
    static constexpr int outputRate = 24000;

    explicit LiveEngine(QString modelFolder);
    ~LiveEngine();
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    /// Checks the speech model and the synthesizer and starts the thread; on failure `error`
    /// says why.
    bool start(QString& error);
    /// A worker for one session, living on the engine thread; the session deletes it with
    /// deleteLater().
    LiveWorker* createWorker(std::shared_ptr<std::atomic<quint64>> cancelledUpTo);

private:
    QString m_modelFolder;
    QByteArray m_grammar;
    QThread m_thread;
};

} // namespace quillmark::gateway::live

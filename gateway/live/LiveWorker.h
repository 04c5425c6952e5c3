#pragma once

#include "PartialThrottle.h"
#include "Recogniser.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <memory>

namespace quillmark::gateway::live {

/// The speech side of one live session, on the engine thread: recognises the turn's audio with
/// a decoder of its own and synthesises the replies. Utterances are numbered by the session;
/// every utterance up to `cancelledUpTo` is stopped (or skipped) as soon as the worker sees it.
class LiveWorker final : public QObject {
    Q_OBJECT
public:
    LiveWorker(QString modelFolder, QByteArray grammar,
               std::shared_ptr<std::atomic<quint64>> cancelledUpTo, int outputRate);
    ~LiveWorker() override;

    // Called through queued invocations from the session's thread.
    /// Loads the decoder ahead of the first turn.
    void prepare() { ensureRecogniser(); }
    void beginTurn();
    void audio(const QByteArray& pcm);
    void endTurn();
    void speak(quint64 utterance, const QString& sentence);

signals:
    void partialTranscript(const QString& text);
    /// The turn's words; empty when nothing was recognised (or no decoder could be made).
    void finalTranscript(const QString& text);
    void speechStarted(quint64 utterance);
    void speechChunk(quint64 utterance, const QByteArray& pcm);
    /// Synthesis of the utterance is over (complete, stopped or skipped) after `synthesisMs`.
    void speechFinished(quint64 utterance, qint64 synthesisMs);

private:
    bool ensureRecogniser();

    QString m_modelFolder;
    QByteArray m_grammar;
    std::shared_ptr<std::atomic<quint64>> m_cancelledUpTo;
    int m_outputRate;
    std::unique_ptr<Recogniser> m_recogniser;
    PartialThrottle m_throttle;
    QElapsedTimer m_clock;
    bool m_turnOpen = false;
};

} // namespace quillmark::gateway::live

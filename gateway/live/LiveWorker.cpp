/*
 * Runs one session's recognition and synthesis on the engine thread. The recogniser is made on
 * first need and kept. Each turn resets it and the partial throttle, and audio is fed to it with
 * throttled partials. endTurn emits exactly one final per call. speak() checks the shared
 * cancellation counter before starting and between pieces, and always ends with speechFinished.
 */
#include "LiveWorker.h"

#include "Synthesiser.h"

namespace quillmark::gateway::live {

LiveWorker::LiveWorker(QString modelFolder, QByteArray grammar,
                       std::shared_ptr<std::atomic<quint64>> cancelledUpTo, int outputRate)
    : m_modelFolder(std::move(modelFolder)), m_grammar(std::move(grammar)),
      m_cancelledUpTo(std::move(cancelledUpTo)), m_outputRate(outputRate)
{
    // The clock gives the throttle its steady timestamps.
    m_clock.start();
}

LiveWorker::~LiveWorker() = default;

bool LiveWorker::ensureRecogniser()
{
    // A failed creation is retried on the next turn, since the pointer stays null.
    if (!m_recogniser) {
        QString error;
        m_recogniser = Recogniser::create(m_modelFolder, m_grammar, error);
        if (!m_recogniser)
            qWarning("quillmark-gateway: %s", qPrintable(error));
    }
    return m_recogniser != nullptr;
}

void LiveWorker::beginTurn()
{
    m_turnOpen = ensureRecogniser();
    if (!m_turnOpen)
        return;
    m_recogniser->begin();
    m_throttle.reset();
}

void LiveWorker::audio(const QByteArray& pcm)
{
    if (!m_turnOpen)
        return;
    const QString hypothesis = m_recogniser->feed(pcm);
    if (m_throttle.offer(hypothesis, m_clock.elapsed()))
        emit partialTranscript(hypothesis);
}

void LiveWorker::endTurn()
{
    if (!m_turnOpen) {
        // An empty final is still emitted, so the session's queue of ended turns stays matched
        // with finals.
        emit finalTranscript(QString());
        return;
    }
    m_turnOpen = false;
    emit finalTranscript(m_recogniser->finish());
}

void LiveWorker::speak(quint64 utterance, const QString& sentence)
{
    QElapsedTimer synthesis;
    synthesis.start();
    const auto cancelled = [&] { return utterance <= m_cancelledUpTo->load(); };
    if (!cancelled()) {
        emit speechStarted(utterance);
        Synthesiser::speak(sentence, m_outputRate, [&](const QByteArray& pcm) {
            if (cancelled())
                return false;
            emit speechChunk(utterance, pcm);
            return true;
        });
    }
    emit speechFinished(utterance, synthesis.elapsed());
}

} // namespace quillmark::gateway::live

/*
 * Owns the speech thread. start() builds the grammar from the vocabulary, checks that a recogniser
 * and the synthesiser can be made, and only then starts the thread. createWorker() gives each
 * session a worker on that thread, sharing the grammar and the session's cancellation counter.
 */
#include "LiveEngine.h"

#include "Grammar.h"
#include "LiveWorker.h"
#include "Recogniser.h"
#include "Synthesiser.h"

namespace quillmark::gateway::live {

LiveEngine::LiveEngine(QString modelFolder) : m_modelFolder(std::move(modelFolder))
{
    m_thread.setObjectName(QStringLiteral("speech engine"));
}

LiveEngine::~LiveEngine()
{
    // The thread's event loop is quit and waited for, so the thread stops before the QThread
    // member is destroyed.
    m_thread.quit();
    m_thread.wait();
}

bool LiveEngine::start(QString& error)
{
    const QStringList words = vocabulary();
    if (words.isEmpty()) {
        error = QStringLiteral("the recognition word list is missing from the program");
        return false;
    }
    m_grammar = grammar(words);
    // Loading the model once here turns a missing or broken one into a start-up error.
    if (!Recogniser::create(m_modelFolder, m_grammar, error))
        return false;
    if (!Synthesiser::initialise(error))
        return false;
    m_thread.start();
    return true;
}

LiveWorker* LiveEngine::createWorker(std::shared_ptr<std::atomic<quint64>> cancelledUpTo)
{
    auto* worker = new LiveWorker(m_modelFolder, m_grammar, std::move(cancelledUpTo), outputRate);
    // The worker is made without a parent, which moveToThread requires.
    worker->moveToThread(&m_thread);
    return worker;
}

} // namespace quillmark::gateway::live

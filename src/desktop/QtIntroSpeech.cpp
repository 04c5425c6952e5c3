#include "desktop/QtIntroSpeech.h"

#include <QLocale>
#include <QTextToSpeech>

#include <algorithm>

namespace quillmark {

double QtIntroSpeech::engineRate(const QString& engine, double rateFactor)
{
    if (!(rateFactor > 0))
        return -1.0;
    double rate = 0.0;
    if (engine == preferredEngine()) {
        // flite: duration stretch s = 1/factor; s = 1 - 2r below 0, s = 1 - r * 4/7 above 0.
        const double stretch = 1.0 / rateFactor;
        rate = stretch >= 1.0 ? (1.0 - stretch) / 2.0 : (1.0 - stretch) * 7.0 / 4.0;
    } else {
        rate = rateFactor - 1.0;
    }
    return std::clamp(rate, -1.0, 1.0);
}

QtIntroSpeech::QtIntroSpeech(QString engine, QObject* parent)
    : QObject(parent), m_requestedEngine(std::move(engine))
{
}

QtIntroSpeech::~QtIntroSpeech()
{
    if (m_speech)
        m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
}

bool QtIntroSpeech::ensureEngine()
{
    if (m_engineTried)
        return m_speech != nullptr;
    m_engineTried = true;
    QString engine = m_requestedEngine;
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engine.isEmpty())
        engine = engines.contains(preferredEngine()) ? preferredEngine() : QString();
    if (engines.isEmpty() || (!engine.isEmpty() && !engines.contains(engine)))
        return false;
    auto* speech = engine.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(engine, this);
    if (speech->state() == QTextToSpeech::Error) {
        delete speech;
        return false;
    }
    connect(speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Ready || state == QTextToSpeech::Error)
            releaseEngine();
    });
    m_speech = speech;
    m_engineName = speech->engine();
    return true;
}

void QtIntroSpeech::releaseEngine()
{
    m_utterancePending = false;
    m_engineTried = false;
    if (!m_speech)
        return;
    // Not from inside the engine's own signal: it goes once control is back in the event loop.
    m_speech->disconnect(this);
    m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
    m_speech->deleteLater();
    m_speech = nullptr;
}

void QtIntroSpeech::speak(const QString& text, const QString& language, double rateFactor)
{
    if (!ensureEngine())
        return;
    m_speech->setLocale(QLocale(language));
    m_speech->setRate(engineRate(m_speech->engine(), rateFactor));
    m_utterancePending = true;
    m_speech->say(text);
    // An engine that refuses at once (no voice, no sound output) says so synchronously.
    if (m_speech && m_speech->state() == QTextToSpeech::Error)
        releaseEngine();
}

bool QtIntroSpeech::isSpeaking()
{
    // The engine's own state lags both ways: it reads "speaking" only once sound flows, and
    // still reads so for a moment after an immediate stop.
    return m_speech && m_utterancePending;
}

void QtIntroSpeech::stopImmediately()
{
    releaseEngine();
}

} // namespace quillmark

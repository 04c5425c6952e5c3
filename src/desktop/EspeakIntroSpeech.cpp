/*
 * Speaks each text through a new espeak-ng child process held in m_voice. speak stops any voice
 * still running, starts the program with a voice and a speed, and writes the text on its standard
 * input. stopImmediately, which the destructor also runs, kills that process and drops it.
 */
#include "desktop/EspeakIntroSpeech.h"

#include <QProcess>

#include <algorithm>
#include <cmath>

namespace quillmark {

int EspeakIntroSpeech::wordsPerMinute(double rateFactor)
{
    // A factor that is not finite, or not above zero, gets the slowest rate, 80.
    if (!std::isfinite(rateFactor) || rateFactor <= 0)
        return 80;
    // 1.5 × 175 = 262.5, which rounds to 263. 3.0 gives 525, which is held at 450.
    return std::clamp(int(std::lround(175.0 * rateFactor)), 80, 450);
}

QString EspeakIntroSpeech::voiceFor(const QString& language)
{
    return language.isEmpty() ? QStringLiteral("en-us") : language.toLower();
}

EspeakIntroSpeech::EspeakIntroSpeech(QString program, QObject* parent)
    : QObject(parent), m_program(std::move(program))
{
}

EspeakIntroSpeech::~EspeakIntroSpeech()
{
    stopImmediately();
}

void EspeakIntroSpeech::speak(const QString& text, const QString& language, double rateFactor)
{
    stopImmediately();
    m_voice = std::make_unique<QProcess>();
    m_voice->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_voice->setStandardOutputFile(QProcess::nullDevice());
    // The text goes in on standard input, never on the command line, where a leading "-" would
    // read as an option.
    m_voice->start(m_program, {QStringLiteral("-v"), voiceFor(language), QStringLiteral("-s"),
                               QString::number(wordsPerMinute(rateFactor))});
    m_voice->write(text.toUtf8());
    m_voice->closeWriteChannel();
}

bool EspeakIntroSpeech::isSpeaking()
{
    return m_voice && m_voice->state() != QProcess::NotRunning;
}

void EspeakIntroSpeech::stopImmediately()
{
    if (!m_voice)
        return;
    if (m_voice->state() != QProcess::NotRunning) {
        m_voice->kill();
        // Waits up to one second for the killed process to end before the QProcess is destroyed.
        m_voice->waitForFinished(1000);
    }
    m_voice.reset();
}

qint64 EspeakIntroSpeech::voiceProcessId() const
{
    return m_voice ? m_voice->processId() : 0;
}

} // namespace quillmark

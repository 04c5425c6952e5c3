/*
 * Turns incoming PCM chunks into float buffers and writes each one to the stream under a fresh id
 * tagged with the current generation, counting the buffers in flight. Played, dropped and meter
 * reports are posted to the main thread and matched by id. Raising the generation on reconfigure
 * or stop makes late reports about older buffers harmless. endUtterance sets a draining flag, and
 * the drain completes, pausing and silencing, when the in-flight count reaches zero.
 */
#include "audio/TTSPlayer.h"

#include <QPointer>
#include <QtEndian>

namespace quillmark {

TTSPlayer::TTSPlayer(PlaybackStream& stream, Scheduler& scheduler, QString sink, QObject* parent)
    : QObject(parent), m_stream(stream), m_scheduler(scheduler), m_sink(std::move(sink))
{
    // Through the QPointer, reports posted after the player is destroyed do nothing.
    const QPointer<TTSPlayer> self(this);
    // A buffer that will never be played counts as done like one that was: the utterance
    // finishes, and the player does not stay "playing", when the stream broke under it.
    const auto done = [self, &scheduler](quint64 id) {
        scheduler.post([self, id] {
            if (self)
                self->finished(id);
        });
    };
    m_stream.setCallbacks({done, done, [self, &scheduler](float rms) {
                               scheduler.post([self, rms] {
                                   if (self)
                                       self->emitLevel(rms);
                               });
                           }});
}

TTSPlayer::~TTSPlayer()
{
    // Per the stream's contract, once empty callbacks are installed none of the old lambdas runs
    // any more.
    m_stream.setCallbacks({});
}

void TTSPlayer::begin(int sampleRate)
{
    m_draining = false;
    // The stream is recreated only when it is unconfigured or the rate changed. An utterance at
    // the same rate reuses it and keeps its in-flight count.
    if (!m_configured || sampleRate != m_sampleRate) {
        reconfigure(sampleRate);
        m_buffersInFlight = 0;
    }
    m_stream.play();
    m_isPlaying = true;
}

void TTSPlayer::reconfigure(int sampleRate)
{
    ++m_generation;
    m_sampleRate = sampleRate;
    m_residual.clear();
    m_bufferGeneration.clear();
    m_configured = sampleRate > 0 && m_stream.configure(sampleRate, m_sink);
}

std::vector<float> TTSPlayer::samplesFrom(const QByteArray& pcm)
{
    const qsizetype count = pcm.size() / 2;
    std::vector<float> samples(static_cast<size_t>(count));
    constexpr float scale = 1.0f / 32767.0f;
    for (qsizetype i = 0; i < count; ++i)
        samples[size_t(i)] = float(qFromLittleEndian<qint16>(pcm.constData() + 2 * i)) * scale;
    return samples;
}

void TTSPlayer::enqueue(const QByteArray& audio)
{
    if (!m_configured)
        return; // nothing to play on before the first begin
    // An odd byte left from the previous chunk goes in front: 1 leftover byte plus 5 new bytes
    // makes 6 bytes, which is three samples with nothing left over.
    QByteArray chunk = m_residual.isEmpty() ? audio : m_residual + audio;
    m_residual.clear();
    if (chunk.size() % 2 != 0) {
        m_residual = chunk.right(1); // half a sample waits for its other half
        chunk.chop(1);
    }
    if (chunk.size() < 2)
        return;

    const quint64 id = m_nextBufferId++;
    ++m_buffersInFlight;
    m_bufferGeneration.insert(id, m_generation);
    m_stream.write(samplesFrom(chunk), id);
    m_stream.play();
    m_isPlaying = true;
}

void TTSPlayer::finished(quint64 id)
{
    const auto it = m_bufferGeneration.constFind(id);
    if (it == m_bufferGeneration.cend())
        return;
    const bool current = *it == m_generation;
    m_bufferGeneration.erase(it);
    if (!current)
        return; // queued before a reconfiguration or an immediate stop
    m_buffersInFlight = std::max(0, m_buffersInFlight - 1);
    if (m_draining && m_buffersInFlight == 0)
        finishDrain();
}

void TTSPlayer::endUtterance()
{
    m_draining = true;
    if (m_buffersInFlight == 0)
        finishDrain();
}

void TTSPlayer::finishDrain()
{
    m_draining = false;
    m_stream.pause();
    silence();
    if (onDrained)
        onDrained();
}

void TTSPlayer::stopImmediately()
{
    ++m_generation;
    m_draining = false;
    m_buffersInFlight = 0;
    m_residual.clear();
    m_bufferGeneration.clear();
    m_stream.flush();
    silence();
}

void TTSPlayer::silence()
{
    m_isPlaying = false;
    m_smoothedLevel = 0;
    if (onLevel)
        onLevel(0);
}

void TTSPlayer::emitLevel(float rms)
{
    if (!m_isPlaying)
        return; // a measurement from before the stop
    // With meterGain 4, an rms of 0.1 targets 0.4. Starting from 0, a rise moves the level to
    // 0.24, while a fall covers only 18% of the distance.
    const float target = std::clamp(rms * meterGain, 0.0f, 1.0f);
    const float factor = target > m_smoothedLevel ? riseFactor : fallFactor;
    m_smoothedLevel += (target - m_smoothedLevel) * factor;
    if (onLevel)
        onLevel(m_smoothedLevel);
}

} // namespace quillmark

#pragma once

#include "audio/PlaybackStream.h"
#include "core/Scheduler.h"
#include "core/TTSPlaying.h"

#include <QHash>
#include <QObject>

namespace quillmark {

/// Plays the gateway's speech (16-bit little-endian mono at the utterance's rate) gap-free as it
/// arrives, runs dry after the end of the utterance, stops at once on barge-in, and reports a
/// smoothed output level. Main thread; the stream's reports come over through the scheduler.
class TTSPlayer final : public QObject, public TTSPlaying {
    Q_OBJECT
public:
    static constexpr float riseFactor = 0.6f;
    static constexpr float fallFactor = 0.18f;
    static constexpr float meterGain = 4.0f;

    /// `sink` is the output to play on (empty: the default); it is chosen once, here.
    TTSPlayer(PlaybackStream& stream, Scheduler& scheduler, QString sink,
              QObject* parent = nullptr);
    ~TTSPlayer() override;

    bool isPlaying() const override { return m_isPlaying; }
    void begin(int sampleRate) override;
    void enqueue(const QByteArray& audio) override;
    void endUtterance() override;
    void stopImmediately() override;

    int buffersInFlight() const { return m_buffersInFlight; }
    float smoothedLevel() const { return m_smoothedLevel; }

    /// 16-bit little-endian samples as floats: +32767 is 1.0, -32768 a little below -1.
    static std::vector<float> samplesFrom(const QByteArray& pcm);

private:
    void reconfigure(int sampleRate);
    void finished(quint64 id); // played, or dropped by the stream
    void finishDrain();
    void emitLevel(float rms);
    void silence();

    PlaybackStream& m_stream;
    Scheduler& m_scheduler;
    QString m_sink;
    bool m_isPlaying = false;
    bool m_configured = false;
    int m_sampleRate = 24000;
    int m_buffersInFlight = 0;
    bool m_draining = false;
    quint64 m_generation = 0;
    QByteArray m_residual;
    float m_smoothedLevel = 0;
    quint64 m_nextBufferId = 1;
    QHash<quint64, quint64> m_bufferGeneration; ///< buffer id to the generation it belongs to
};

} // namespace quillmark

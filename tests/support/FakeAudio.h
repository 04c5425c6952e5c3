#pragma once

#include "audio/AudioSystem.h"
#include "audio/CaptureStream.h"
#include "audio/PlaybackStream.h"

#include <QStringList>

#include <vector>

namespace quillmark::testing {

/// A sound server made of lists.
class FakeAudioSystem final : public AudioSystem {
public:
    std::vector<AudioEndpoint> sources() override { return sourceList; }
    std::vector<AudioEndpoint> sinks() override { return sinkList; }
    QString defaultSourceName() override { return defaultSource; }
    QString defaultSinkName() override { return defaultSink; }
    void setSinkMute(quint32 index, bool muted) override
    {
        writes.append(QStringLiteral("mute %1 %2").arg(index).arg(muted));
    }
    void setSinkVolume(quint32 index, float volume) override
    {
        writes.append(QStringLiteral("volume %1 %2").arg(index).arg(double(volume)));
    }

    std::vector<AudioEndpoint> sourceList;
    std::vector<AudioEndpoint> sinkList;
    QString defaultSource;
    QString defaultSink;
    QStringList writes;
};

/// A capture stream fed by the test: `feed` plays the sound server's thread.
class FakeCaptureStream final : public CaptureStream {
public:
    std::variant<Format, AudioCaptureError, Failure> open(const QString& source) override
    {
        opened.append(source);
        if (nextError)
            return *std::exchange(nextError, std::nullopt);
        isOpen = true;
        Format answer = format;
        answer.source = source.isEmpty() ? defaultSource : source;
        return answer;
    }
    void start(AudioHandler onAudio) override { handler = std::move(onAudio); }
    void close() override
    {
        isOpen = false;
        handler = nullptr;
        ++closes;
    }
    /// Delivers `frames` frames of one value on every channel.
    void feed(qsizetype frames, float value)
    {
        std::vector<float> samples(size_t(frames) * size_t(format.channels), value);
        if (handler)
            handler(samples.data(), frames);
    }

    Format format{16000, 1, {}};
    QString defaultSource;
    std::optional<std::variant<Format, AudioCaptureError, Failure>> nextError;
    QStringList opened;
    AudioHandler handler;
    bool isOpen = false;
    int closes = 0;
};

/// A playback stream that records what it was told; the test plays the sound server's thread
/// with `finish` (a buffer was played) and `meter`.
class FakePlaybackStream final : public PlaybackStream {
public:
    bool configure(int sampleRate, const QString& sink) override
    {
        calls.append(QStringLiteral("configure %1 %2").arg(sampleRate).arg(sink));
        return configurable;
    }
    void write(std::vector<float> samples, quint64 id) override
    {
        calls.append(QStringLiteral("write %1").arg(samples.size()));
        written.push_back({std::move(samples), id});
    }
    void play() override { calls.append(QStringLiteral("play")); }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void flush() override { calls.append(QStringLiteral("flush")); }

    /// Reports the `index`-th written buffer as played.
    void finish(size_t index) { onPlayed(written.at(index).second); }
    void meter(float rms) { onMeter(rms); }

    bool configurable = true;
    QStringList calls;
    std::vector<std::pair<std::vector<float>, quint64>> written;
};

} // namespace quillmark::testing

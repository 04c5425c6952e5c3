#pragma once

#include "audio/AudioSystem.h"
#include "audio/CaptureStream.h"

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

} // namespace quillmark::testing

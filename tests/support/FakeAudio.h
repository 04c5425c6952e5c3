#pragma once

#include "audio/AudioSystem.h"
#include "audio/CaptureStream.h"
#include "audio/PlaybackStream.h"
#include "core/Scheduler.h"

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
        if (eventOnOpen && scheduler && opened.size() < 100) {
            // A real server reports a change for every stream opened on a source.
            scheduler->post([this] {
                if (onDevicesChanged)
                    onDevicesChanged();
            });
        }
        if (serverAway)
            return *serverAway;
        if (nextError)
            return *std::exchange(nextError, std::nullopt);
        if (source.isEmpty())
            return AudioCaptureError::noInputAvailable;
        isOpen = true;
        Format answer = format;
        answer.source = source;
        answer.monitor = monitors.contains(source);
        return answer;
    }
    void start(AudioHandler onAudio) override { handler = std::move(onAudio); }
    void close() override
    {
        isOpen = false;
        handler = nullptr;
        ++closes;
    }
    void setAwaitingServer(bool awaiting) override
    {
        awaitingServer = awaiting;
        if (onAwaitingServer)
            onAwaitingServer(awaiting);
    }
    /// Delivers `frames` frames of one value on every channel.
    void feed(qsizetype frames, float value)
    {
        std::vector<float> samples(size_t(frames) * size_t(format.channels), value);
        if (handler)
            handler(samples.data(), frames);
    }

    Format format{16000, 1, {}};
    QStringList monitors; ///< the sources that record a speaker
    std::optional<std::variant<Format, AudioCaptureError, Failure>> nextError;
    std::optional<Failure> serverAway; ///< while set, every open fails with it
    Scheduler* scheduler = nullptr;    ///< where `eventOnOpen` posts its events
    bool eventOnOpen = false;
    bool awaitingServer = false;
    std::function<void(bool)> onAwaitingServer; ///< the test's sound server hears of it
    QStringList opened;
    AudioHandler handler;
    bool isOpen = false;
    int closes = 0;
};

/// A playback stream that records what it was told and keeps the stream's promise: every
/// buffer comes back once, played or dropped. The test plays the sound server's thread with
/// `finish` (a buffer was played), `playAll`, `meter` and `breakStream` (the server went away).
class FakePlaybackStream final : public PlaybackStream {
public:
    void setCallbacks(Callbacks replacement) override { callbacks = std::move(replacement); }
    bool configure(int sampleRate, const QString& sink) override
    {
        calls.append(QStringLiteral("configure %1 %2").arg(sampleRate).arg(sink));
        dropQueued();
        configured = configurable;
        return configurable;
    }
    void write(std::vector<float> samples, quint64 id) override
    {
        calls.append(QStringLiteral("write %1").arg(samples.size()));
        written.push_back({std::move(samples), id});
        if (configured && !broken)
            queued.push_back(id);
        else if (callbacks.dropped)
            callbacks.dropped(id);
    }
    void play() override { calls.append(QStringLiteral("play")); }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void flush() override
    {
        calls.append(QStringLiteral("flush"));
        dropQueued();
    }

    /// Reports the `index`-th written buffer as played (also one already reported: a late
    /// report, as a careless stream might give).
    void finish(size_t index)
    {
        const quint64 id = written.at(index).second;
        std::erase(queued, id);
        if (callbacks.played)
            callbacks.played(id);
    }
    /// Plays everything queued, in order.
    void playAll()
    {
        while (!queued.empty()) {
            const quint64 id = queued.front();
            queued.erase(queued.begin());
            if (callbacks.played)
                callbacks.played(id);
        }
    }
    void meter(float rms)
    {
        if (callbacks.meter)
            callbacks.meter(rms);
    }
    /// The sound server went away: what was queued is dropped, and so is what comes until
    /// `restore`.
    void breakStream()
    {
        broken = true;
        dropQueued();
    }
    /// The sound server is back and the stream made again.
    void restore() { broken = false; }

    Callbacks callbacks;
    bool configurable = true;
    bool configured = false;
    bool broken = false;
    QStringList calls;
    std::vector<std::pair<std::vector<float>, quint64>> written;
    std::vector<quint64> queued; ///< written, not yet reported

private:
    void dropQueued()
    {
        const std::vector<quint64> dropped = std::exchange(queued, {});
        for (const quint64 id : dropped) {
            if (callbacks.dropped)
                callbacks.dropped(id);
        }
    }
};

} // namespace quillmark::testing

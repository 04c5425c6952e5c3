#pragma once

#include "audio/AudioSystem.h"
#include "audio/CaptureStream.h"
#include "audio/PlaybackStream.h"

namespace quillmark {

/// What the audio services use when no sound server could be reached: no devices, a microphone
/// that says why it cannot start, and a speaker that plays nothing.
class NoAudioSystem final : public AudioSystem {
public:
    std::vector<AudioEndpoint> sources() override { return {}; }
    std::vector<AudioEndpoint> sinks() override { return {}; }
    QString defaultSourceName() override { return {}; }
    QString defaultSinkName() override { return {}; }
    void setSinkMute(quint32, bool) override {}
    void setSinkVolume(quint32, float) override {}
};

class NoCaptureStream final : public CaptureStream {
public:
    explicit NoCaptureStream(QString reason) : m_reason(std::move(reason)) {}
    std::variant<Format, AudioCaptureError, Failure> open(const QString&) override
    {
        return Failure{m_reason};
    }
    void start(AudioHandler) override {}
    void close() override {}
    void setAwaitingServer(bool) override {}

private:
    QString m_reason;
};

class NoPlaybackStream final : public PlaybackStream {
public:
    void setCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }
    bool configure(int, const QString&) override { return false; }
    void write(std::vector<float>, quint64 id) override
    {
        if (m_callbacks.dropped)
            m_callbacks.dropped(id);
    }
    void play() override {}
    void pause() override {}
    void flush() override {}

private:
    Callbacks m_callbacks;
};

} // namespace quillmark

#pragma once

#include <QProcess>

#include <chrono>
#include <optional>

namespace quillmark::testing {

/// Listens to the virtual speaker's monitor ("spk.monitor") with parec, as a person in the room
/// would, and notes when sound is heard. Times are taken when the samples are read, 10 ms
/// (parec's latency) after they were played at most.
class SpeakerMonitor {
public:
    using Clock = std::chrono::steady_clock;

    explicit SpeakerMonitor(const QProcessEnvironment& environment);
    ~SpeakerMonitor();
    SpeakerMonitor(const SpeakerMonitor&) = delete;
    SpeakerMonitor& operator=(const SpeakerMonitor&) = delete;

    bool start();
    /// The first time sound was heard at or after `since`.
    std::optional<Clock::time_point> firstSoundSince(Clock::time_point since);
    /// The last time sound was heard (nothing when never).
    std::optional<Clock::time_point> lastSound();
    /// Whether the speaker has been silent for `span` up to now.
    bool silentFor(std::chrono::milliseconds span);

private:
    void read();

    QProcess m_process;
    QByteArray m_partial;
    std::optional<Clock::time_point> m_lastSound;
    QList<Clock::time_point> m_soundStarts; ///< each time sound followed silence
};

/// Speaks into the virtual microphone: words made with espeak-ng, played into the sink that
/// feeds the microphone ("micfeed") with paplay.
class VirtualMicrophone {
public:
    using Clock = std::chrono::steady_clock;

    VirtualMicrophone(const QProcessEnvironment& environment, QString folder);

    /// Makes the speech for `words` (once) and starts playing it; false when either fails.
    bool say(const QString& words);
    /// Whether the last `say` is still playing.
    bool isSaying() const { return m_player.state() != QProcess::NotRunning; }
    /// When paplay ended after draining, i.e. the last sample went into the microphone; nothing
    /// while playing or when it failed.
    std::optional<Clock::time_point> lastSampleAt() const { return m_ended; }

private:
    QProcessEnvironment m_environment;
    QString m_folder;
    QProcess m_player;
    std::optional<Clock::time_point> m_ended;
    int m_files = 0;
};

} // namespace quillmark::testing

#pragma once

#include "audio/CaptureStream.h"
#include "audio/pulse/PulseContext.h"
#include "core/Scheduler.h"

#include <QObject>

namespace quillmark {

/// A PulseAudio record stream in the source's own rate and channel count, as 32-bit float, with
/// fragments of at most 20 ms so that a frame leaves soon after its last sample. It reports the
/// loss of the connection to the server, and a new one after it, as device changes.
class PulseCaptureStream final : public QObject, public CaptureStream {
    Q_OBJECT
public:
    static constexpr int fragmentMilliseconds = 20;

    PulseCaptureStream(std::shared_ptr<PulseContext> pulse, Scheduler& scheduler,
                       QObject* parent = nullptr);
    ~PulseCaptureStream() override;

    std::variant<Format, AudioCaptureError, Failure> open(const QString& source) override;
    void start(AudioHandler onAudio) override;
    void close() override;
    void setAwaitingServer(bool awaiting) override;

private:
    static void onRead(pa_stream* stream, size_t bytes, void* data);
    static void onState(pa_stream* stream, void* data);
    static Failure serverGone();

    std::shared_ptr<PulseContext> m_pulse;
    Scheduler& m_scheduler;
    pa_stream* m_stream = nullptr; ///< touched with the loop locked
    AudioHandler m_onAudio;        ///< touched with the loop locked
    int m_listener = 0;
    int m_connectionListener = 0;
    int m_channels = 0;
    bool m_ready = false;
    bool m_awaitingServer = false;
};

} // namespace quillmark

#pragma once

#include "audio/CaptureStream.h"
#include "audio/FrameAssembler.h"
#include "core/AudioCapturing.h"
#include "core/Scheduler.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace quillmark {

class AudioDevices;

/// The microphone: captures from the chosen input, converts to the gateway's 16 kHz frames and
/// reports a level per captured buffer. Frames and levels reach the main thread through the
/// scheduler; nothing is delivered after `stop`. When the microphone in use goes away, or the
/// default changes while the default is in use, capture restarts on the new choice.
class AudioCapture final : public QObject, public AudioCapturing {
    Q_OBJECT
public:
    AudioCapture(CaptureStream& stream, AudioDevices& devices, Scheduler& scheduler,
                 QObject* parent = nullptr);
    ~AudioCapture() override;

    bool isCapturing() const override { return m_capturing; }
    std::optional<Failure> start() override;
    void stop() override;

    /// The source the current run records from, as the sound server named it.
    QString activeSource() const { return m_sourceResolved; }

private:
    std::optional<Failure> beginCapture();
    void endRun();
    void handleConfigurationChange(bool streamBroke);

    CaptureStream& m_stream;
    AudioDevices& m_devices;
    Scheduler& m_scheduler;
    bool m_capturing = false;
    bool m_streamOpen = false;
    QString m_source;
    QString m_sourceResolved; ///< the concrete source name the run started on
    quint64 m_run = 0;        ///< deliveries of an older run are dropped
};

} // namespace quillmark

#include "audio/AudioCapture.h"

#include "audio/AudioDevices.h"

#include <QPointer>

namespace quillmark {

AudioCapture::AudioCapture(CaptureStream& stream, AudioDevices& devices, Scheduler& scheduler,
                           QObject* parent)
    : QObject(parent), m_stream(stream), m_devices(devices), m_scheduler(scheduler)
{
    m_stream.onDevicesChanged = [this] { handleConfigurationChange(false); };
    m_stream.onStreamFailed = [this] { handleConfigurationChange(true); };
}

AudioCapture::~AudioCapture()
{
    m_stream.onDevicesChanged = nullptr;
    m_stream.onStreamFailed = nullptr;
    endRun();
}

std::optional<Failure> AudioCapture::start()
{
    if (m_capturing)
        return std::nullopt;
    if (std::optional<Failure> failure = beginCapture())
        return failure;
    m_capturing = true;
    return std::nullopt;
}

void AudioCapture::stop()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    endRun();
    if (onLevel)
        onLevel(0);
}

std::optional<Failure> AudioCapture::beginCapture()
{
    m_source = m_devices.captureSourceName();
    const auto opened = m_stream.open(m_source);
    if (const auto* error = std::get_if<AudioCaptureError>(&opened))
        return failure(*error);
    if (const auto* error = std::get_if<Failure>(&opened))
        return *error;
    const auto& format = std::get<CaptureStream::Format>(opened);
    m_streamOpen = true;
    if (!(format.sampleRate > 0) || format.channels <= 0) {
        endRun();
        return failure(AudioCaptureError::noInputAvailable);
    }
    auto assembler = std::make_shared<FrameAssembler>(format.sampleRate, format.channels);
    if (!assembler->valid()) {
        endRun();
        return failure(AudioCaptureError::converterCreationFailed);
    }
    m_sourceResolved = format.source;

    const quint64 run = ++m_run;
    m_stream.start([assembler, run, self = QPointer<AudioCapture>(this),
                    &scheduler = m_scheduler](const float* samples, qsizetype frames) {
        // The sound server's thread: convert here, deliver on the main thread.
        FrameCutter::Result result = assembler->process(samples, frames);
        if (result.frames.isEmpty() && !result.level)
            return;
        scheduler.post([self, run, result = std::move(result)] {
            if (!self || !self->m_capturing || self->m_run != run)
                return;
            for (const QByteArray& frame : result.frames) {
                if (self->onFrame)
                    self->onFrame(frame);
            }
            if (result.level && self->onLevel)
                self->onLevel(*result.level);
        });
    });
    return std::nullopt;
}

void AudioCapture::endRun()
{
    ++m_run; // whatever is still on its way is dropped
    if (m_streamOpen) {
        m_streamOpen = false;
        m_stream.close();
    }
}

void AudioCapture::handleConfigurationChange(bool streamBroke)
{
    if (!m_capturing)
        return;
    const QList<AudioDevice> inputs = m_devices.devices(AudioScope::input);
    const bool stillThere = std::any_of(inputs.begin(), inputs.end(), [this](const AudioDevice& d) {
        return d.uid == m_sourceResolved;
    });
    const bool defaultMoved =
        m_source.isEmpty() && m_devices.defaultDeviceUID(AudioScope::input) != m_sourceResolved;
    const bool choiceChanged = m_devices.captureSourceName() != m_source;
    if (stillThere && !defaultMoved && !choiceChanged && !streamBroke)
        return;

    // Restart on the new choice; pending bytes of the old run are dropped with it.
    endRun();
    if (beginCapture()) {
        m_capturing = false;
        if (onLevel)
            onLevel(0);
    }
}

} // namespace quillmark

#include "audio/AudioCapture.h"

#include "audio/AudioDevices.h"

#include <QPointer>

namespace quillmark {

AudioCapture::AudioCapture(CaptureStream& stream, AudioDevices& devices, Scheduler& scheduler,
                           QObject* parent)
    : QObject(parent), m_stream(stream), m_devices(devices), m_scheduler(scheduler)
{
    m_stream.onDevicesChanged = [this] { reconsider(false); };
    m_stream.onStreamFailed = [this] { reconsider(true); };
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
    m_restarts.clear();
    if (std::optional<Problem> problem = beginCapture(m_devices.captureSourceName()))
        return problem->failure;
    m_capturing = true;
    return std::nullopt;
}

void AudioCapture::stop()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_serverWait.cancel();
    endRun();
    if (onLevel)
        onLevel(0);
}

std::optional<AudioCapture::Problem> AudioCapture::beginCapture(const QString& source)
{
    m_attempted = source;
    m_heard = false;
    const auto opened = m_stream.open(source);
    if (const auto* error = std::get_if<AudioCaptureError>(&opened))
        return Problem{failure(*error)};
    if (const auto* error = std::get_if<Failure>(&opened))
        return Problem{*error, true};
    const auto& format = std::get<CaptureStream::Format>(opened);
    m_streamOpen = true;
    if (format.monitor || !(format.sampleRate > 0) || format.channels <= 0) {
        // A speaker's monitor is never recorded as the microphone.
        endRun();
        return Problem{failure(AudioCaptureError::noInputAvailable), false, true};
    }
    auto assembler = std::make_shared<FrameAssembler>(format.sampleRate, format.channels);
    if (!assembler->valid()) {
        endRun();
        return Problem{failure(AudioCaptureError::converterCreationFailed), false, true};
    }
    m_source = format.source;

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
            self->m_heard = true;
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

void AudioCapture::reconsider(bool streamBroke)
{
    if (!m_capturing)
        return;
    const QString wanted = m_devices.captureSourceName();
    if (m_streamOpen && !streamBroke && wanted == m_source)
        return; // an event that changes nothing for this run, such as its own stream opening
    restart(wanted);
}

void AudioCapture::restart(const QString& source)
{
    // Opening a stream can itself cause device events; a source that cannot be kept open must
    // not turn that into a loop. Such a loop comes back to the same source without a sound in
    // between: a restart onto another source, or after audio came, starts the count afresh, and
    // attempts that opened no stream (no server, no such source) cause no events and do not
    // count.
    const Scheduler::TimePoint now = m_scheduler.now();
    if (source != m_attempted || m_heard)
        m_restarts.clear();
    while (!m_restarts.empty() && now - m_restarts.front() >= restartWindow)
        m_restarts.pop_front();
    if (int(m_restarts.size()) >= maxRestarts) {
        fail(failure(AudioCaptureError::noInputAvailable));
        return;
    }

    // The new run starts afresh; bytes pending in the old one are dropped with it.
    endRun();
    const std::optional<Problem> problem = beginCapture(source);
    if (!problem || problem->opened)
        m_restarts.push_back(now);
    if (!problem)
        m_serverWait.cancel();
    else if (problem->serverAway)
        waitForServer(problem->failure);
    else
        fail(problem->failure);
}

void AudioCapture::waitForServer(const Failure& failure)
{
    // The sound server is away (restarting, say): capture resumes when it is back, which the
    // stream reports as a device change.
    if (m_serverWait.isActive())
        return;
    m_serverWait = m_scheduler.after(serverWaitLimit, [this, failure] { fail(failure); });
}

void AudioCapture::fail(const Failure& failure)
{
    m_capturing = false;
    m_serverWait.cancel();
    endRun();
    if (onLevel)
        onLevel(0);
    if (onFailure)
        onFailure(failure);
}

} // namespace quillmark

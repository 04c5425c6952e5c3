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
    m_stream.onServerStillAway = [this] { serverStillAway(); };
}

AudioCapture::~AudioCapture()
{
    m_stream.onDevicesChanged = nullptr;
    m_stream.onStreamFailed = nullptr;
    m_stream.onServerStillAway = nullptr;
    endServerWait();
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
    endServerWait();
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
        endServerWait();
    else if (problem->serverAway || (m_wait == Wait::forServer && problem->noMicrophone()))
        // The sound server is away (restarting, say), or back without its microphones yet: a
        // server may take connections before it has made its devices.
        awaitServer(*problem);
    else
        fail(problem->failure);
}

void AudioCapture::awaitServer(const Problem& problem)
{
    // Capture resumes when the server and a microphone are back, which the stream reports as
    // device changes.
    m_waitProblem = problem;
    if (m_wait != Wait::none)
        return;
    m_wait = Wait::forServer;
    m_stream.setAwaitingServer(true);
    m_serverWait = m_scheduler.after(serverWaitLimit, [this] { serverWaitEnded(); });
}

void AudioCapture::serverWaitEnded()
{
    if (!m_waitProblem.serverAway) {
        fail(m_waitProblem.failure); // the server is back, a microphone is not
        return;
    }
    // A server that came back since the last attempt to reach it has not been found yet: the
    // next attempt decides.
    m_wait = Wait::lastAttempt;
    m_serverWait = m_scheduler.after(lastAttemptLimit, [this] { fail(m_waitProblem.failure); });
}

void AudioCapture::serverStillAway()
{
    if (m_capturing && m_wait == Wait::lastAttempt)
        fail(m_waitProblem.failure);
}

void AudioCapture::endServerWait()
{
    if (m_wait == Wait::none)
        return;
    m_wait = Wait::none;
    m_serverWait.cancel();
    m_stream.setAwaitingServer(false);
}

void AudioCapture::fail(const Failure& failure)
{
    m_capturing = false;
    endServerWait();
    endRun();
    if (onLevel)
        onLevel(0);
    if (onFailure)
        onFailure(failure);
}

} // namespace quillmark

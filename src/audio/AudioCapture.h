#pragma once

#include "audio/CaptureStream.h"
#include "audio/FrameAssembler.h"
#include "core/AudioCapturing.h"
#include "core/Scheduler.h"

#include <QObject>

#include <deque>
#include <memory>

namespace quillmark {

class AudioDevices;

/// The microphone: captures from the chosen input, converts to the gateway's 16 kHz frames and
/// reports a level per captured buffer. Frames and levels reach the main thread through the
/// scheduler; nothing is delivered after `stop`.
///
/// When the microphone in use goes away, or the choice changes (the default moves while the
/// default is in use, say), capture restarts on the new choice. It never records a speaker's
/// monitor: with no microphone left it ends with `noInputAvailable`. While the sound server is
/// away it waits for it and a microphone to come back, for `serverWaitLimit`; a server that may
/// be back by then and was not tried since gets one more try (ending within `lastAttemptLimit`)
/// before capture gives up. Restarts that feed themselves are bounded: more than `maxRestarts`
/// within `restartWindow` back onto the same source, with no audio in between, end capture too.
/// Capture that ends by itself reports a level of 0 and then `onFailure`.
class AudioCapture final : public QObject, public AudioCapturing {
    Q_OBJECT
public:
    static constexpr int maxRestarts = 5;
    static constexpr std::chrono::seconds restartWindow{10};
    static constexpr std::chrono::seconds serverWaitLimit{5};
    static constexpr std::chrono::seconds lastAttemptLimit{10};

    AudioCapture(CaptureStream& stream, AudioDevices& devices, Scheduler& scheduler,
                 QObject* parent = nullptr);
    ~AudioCapture() override;

    bool isCapturing() const override { return m_capturing; }
    std::optional<Failure> start() override;
    void stop() override;

    /// The source the current run records from, as the sound server named it.
    QString activeSource() const { return m_source; }

private:
    /// Why a run could not begin; `serverAway` when the sound server could not be asked,
    /// `opened` when a stream was opened and closed again.
    struct Problem {
        Failure failure;
        bool serverAway = false;
        bool opened = false;
        bool noMicrophone() const
        {
            return failure == quillmark::failure(AudioCaptureError::noInputAvailable);
        }
    };
    enum class Wait {
        none,
        forServer,   ///< for the sound server, or a microphone once it is back
        lastAttempt, ///< past the limit, for the end of the next attempt to reach the server
    };

    std::optional<Problem> beginCapture(const QString& source);
    void endRun();
    void reconsider(bool streamBroke);
    void restart(const QString& source);
    void awaitServer(const Problem& problem);
    void serverWaitEnded();
    void serverStillAway();
    void endServerWait();
    void fail(const Failure& failure);

    CaptureStream& m_stream;
    AudioDevices& m_devices;
    Scheduler& m_scheduler;
    bool m_capturing = false;
    bool m_streamOpen = false;
    QString m_source;                            ///< the source the current run records from
    QString m_attempted;                         ///< the source the last (re)start asked for
    bool m_heard = false;                        ///< audio came since the last (re)start
    quint64 m_run = 0;                           ///< deliveries of an older run are dropped
    std::deque<Scheduler::TimePoint> m_restarts; ///< back onto one source, in `restartWindow`
    Wait m_wait = Wait::none;
    Problem m_waitProblem; ///< what the last attempt during the wait found
    Timer m_serverWait;
};

} // namespace quillmark

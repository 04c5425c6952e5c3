#pragma once

#include "backend/BackendClient.h"
#include "core/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmark::ctl {

/// The commands of `quillmarkctl link`, one a line, run in the order of the script: hello,
/// end_audio, barge_in, ping, text MESSAGE, audio FILE, disconnect, connect, quit.
///
/// An audio file goes out in whole 3200-byte frames, one every 100 ms, also from one file to the
/// next; the commands after it wait until its last frame has gone. The script ends with `quit`
/// or the end of its input: then every message handed to the client is sent before the link is
/// closed. A message that could not be sent (no connection, the socket ended, the gateway took
/// nothing for `sendTimeout`) makes the script fail.
///
/// Main thread only; all time goes through the scheduler.
class LinkScript final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype frameBytes = 3200; ///< 100 ms of 16 kHz mono s16le
    static constexpr std::chrono::milliseconds framePeriod{100};
    /// How long the end of the script waits for the messages still queued to leave.
    static constexpr std::chrono::seconds sendTimeout{10};

    LinkScript(Scheduler& scheduler, BackendClient& client,
               BackendConnecting::TokenProvider tokenProvider, QObject* parent = nullptr);

    /// Opens the link.
    void start();
    /// Runs one line of the script, or keeps it until the audio before it has gone.
    void feed(const QString& line);
    /// The script's input has ended: what is still to run runs, then the link closes.
    void end();

    /// Something the user should hear about (a command not understood, a message not sent).
    std::function<void(const QString& message)> onError;
    /// The script is over and the link closed: 0 when everything was sent, 1 when not.
    std::function<void(int status)> onFinished;

private:
    bool isStreaming() const { return !m_audio.isEmpty(); }
    void run(const QString& line);
    void runWaiting();
    void send(const ClientMessage& message, const QString& command);
    void queueAudio(const QString& path);
    void sendFrame();
    void finishIfDone();
    void finish(const std::optional<QString>& error);
    void fail(const QString& message);

    Scheduler& m_scheduler;
    BackendClient& m_client;
    BackendConnecting::TokenProvider m_tokenProvider;
    QStringList m_waiting; ///< commands read while audio streams
    QByteArray m_audio;
    Timer m_audioTimer; ///< runs while frames go out, and one period after the last
    bool m_droppingAudio = false;
    bool m_inputEnded = false;
    bool m_ending = false;
    bool m_finished = false;
    bool m_failed = false;
    Timer m_sendTimer;
};

} // namespace quillmark::ctl

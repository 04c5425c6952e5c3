#include "ctl/LinkScript.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

namespace quillmark::ctl {

LinkScript::LinkScript(Scheduler& scheduler, BackendClient& client,
                       BackendConnecting::TokenProvider tokenProvider, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_client(client),
      m_tokenProvider(std::move(tokenProvider))
{
}

void LinkScript::start()
{
    m_client.connect(m_tokenProvider);
}

void LinkScript::feed(const QString& line)
{
    if (m_inputEnded)
        return; // after quit
    // Commands keep the order of the script: those after an audio file wait until its last
    // frame has gone (an end_audio closes the audio sent before it).
    if (isStreaming())
        m_waiting.append(line);
    else
        run(line);
}

void LinkScript::end()
{
    m_inputEnded = true;
    finishIfDone();
}

void LinkScript::runWaiting()
{
    while (!isStreaming() && !m_waiting.isEmpty())
        run(m_waiting.takeFirst());
}

void LinkScript::run(const QString& line)
{
    const qsizetype space = line.indexOf(u' ');
    const QString command = space < 0 ? line : line.left(space);
    const QString argument = space < 0 ? QString() : line.mid(space + 1).trimmed();
    if (command == u"hello") {
        send(ClientMessage::hello(QUuid::createUuid().toString(QUuid::WithoutBraces), 16000,
                                  QStringLiteral("pcm_s16le"), TypeFormat::plaintext),
             command);
    } else if (command == u"end_audio") {
        send(ClientMessage::endAudio(), command);
    } else if (command == u"barge_in") {
        send(ClientMessage::bargeIn(), command);
    } else if (command == u"ping") {
        send(ClientMessage::ping(), command);
    } else if (command == u"text") {
        send(ClientMessage::text(argument, true), command);
    } else if (command == u"audio") {
        queueAudio(argument);
    } else if (command == u"disconnect") {
        m_client.disconnect();
    } else if (command == u"connect") {
        start();
    } else if (command == u"quit") {
        m_waiting.clear(); // nothing after it runs
        end();
    } else if (onError) {
        onError(QStringLiteral("unknown command '%1' (hello, end_audio, barge_in, ping, "
                               "text MESSAGE, audio FILE, disconnect, connect, quit)")
                    .arg(command));
    }
}

void LinkScript::send(const ClientMessage& message, const QString& command)
{
    if (!m_client.hasSocket()) {
        fail(QStringLiteral("%1 was not sent: not connected to the gateway").arg(command));
        return;
    }
    m_client.send(message);
}

void LinkScript::queueAudio(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return;
    }
    // Whole frames only, as the microphone path sends them; a partial last frame is dropped.
    const QByteArray audio = file.readAll();
    m_audio.append(audio.left(audio.size() - audio.size() % frameBytes));
    // While the timer runs (up to one period after the last frame) it paces this file too.
    if (!m_audioTimer.isActive()) {
        m_audioTimer = m_scheduler.every(framePeriod, [this] { sendFrame(); });
        sendFrame();
    }
}

void LinkScript::sendFrame()
{
    if (m_audio.isEmpty()) {
        m_audioTimer.cancel(); // a period has passed: the next file may start at once
        return;
    }
    if (m_client.hasSocket()) {
        m_droppingAudio = false;
        m_client.sendAudio(m_audio.left(frameBytes));
    } else if (!std::exchange(m_droppingAudio, true)) {
        fail(QStringLiteral("audio is being dropped: not connected to the gateway"));
    }
    m_audio.remove(0, frameBytes);
    if (m_audio.isEmpty()) {
        // The commands after the audio follow its last frame at once; audio among them joins
        // the queue and keeps the pace.
        runWaiting();
        finishIfDone();
    }
}

void LinkScript::finishIfDone()
{
    if (!m_inputEnded || isStreaming() || !m_waiting.isEmpty() || std::exchange(m_ending, true))
        return;
    m_sendTimer = m_scheduler.after(sendTimeout, [this] {
        finish(QStringLiteral("the gateway did not take the last messages within %1 seconds")
                   .arg(sendTimeout.count()));
    });
    m_client.whenAllSent([self = QPointer<LinkScript>(this)](std::optional<QString> error) {
        if (!self)
            return;
        if (error)
            self->finish(QStringLiteral("not everything was sent to the gateway: %1").arg(*error));
        else
            self->finish(std::nullopt);
    });
}

void LinkScript::finish(const std::optional<QString>& error)
{
    if (std::exchange(m_finished, true))
        return;
    m_sendTimer.cancel();
    m_audioTimer.cancel();
    if (error)
        fail(*error);
    m_client.disconnect();
    if (onFinished)
        onFinished(m_failed ? 1 : 0);
}

void LinkScript::fail(const QString& message)
{
    m_failed = true;
    if (onError)
        onError(message);
}

} // namespace quillmark::ctl

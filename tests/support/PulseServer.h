#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace quillmark::testing {

/// A PulseAudio server of the test's own on a socket in a temporary folder, with a speaker
/// "spk" (a null sink, the default) and a microphone "mic" (a null source, the default): for
/// tests that unload its devices, stop it, kill it and start it again, without touching the
/// server other tests share. Killed when the object goes.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    /// Starts the server (again, on the same socket); true once it answers.
    bool start();
    /// Starts it (again) with the speaker only, as a server that makes its microphone a moment
    /// after it takes connections: `pactl load-module module-null-source source_name=mic` adds
    /// it.
    bool startWithoutMicrophone();
    /// Ends it at once (SIGKILL), as a crash would.
    void kill();
    /// Stops it (SIGSTOP): a server that takes connections and never answers.
    void freeze();
    /// Lets a frozen server go on (SIGCONT).
    void thaw();

    /// The server address for clients, "unix:PATH".
    QString address() const;
    /// Runs pactl against this server; its standard output, trimmed.
    QByteArray pactl(const QStringList& arguments);
    /// The server's log.
    QByteArray log() const;

private:
    bool launch(const QString& script, const QByteArray& readyWhenListed);

    QTemporaryDir m_folder;
    QProcess m_process;
};

} // namespace quillmark::testing

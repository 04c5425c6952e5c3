#pragma once

#include "SpeakerMonitor.h"
#include "StatusWatch.h"
#include "app/instance/InstanceClient.h"
#include "support/GatewayProcess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

typedef struct _XDisplay Display;

namespace quillmark::testing {

/// Where the programs under test are.
struct VoiceLoopPrograms {
    QString quillmark;
    QString quillmarkctl;
    QString gateway;
    QString scriptedBrowser;
};

/// Quillmark on one machine, as a person runs it: the live reference gateway with its local
/// sign-in, the program in a home folder of its own, the person's voice into the virtual
/// microphone, their ears at the virtual speaker's monitor, their hands on the X server
/// (XTEST), and the program's state read through `quillmarkctl status --watch`. Uses the
/// session's services: the X display with its window manager, the sound server with `micfeed`,
/// `vmic` and `spk`, the session bus with the keyring, and the identity emulator.
class VoiceLoop {
public:
    explicit VoiceLoop(VoiceLoopPrograms programs);
    ~VoiceLoop();
    VoiceLoop(const VoiceLoop&) = delete;
    VoiceLoop& operator=(const VoiceLoop&) = delete;

    /// What is missing from the session for a voice loop; empty when nothing is.
    static QString missingServices();

    /// Starts the gateway (on `port`, 0 for a free one; the same port again after a kill).
    bool startGateway(quint16 port = 0);
    GatewayProcess& gateway() { return *m_gateway; }

    /// Writes the program's settings (the gateway, hands-free `autoListen`) and identity
    /// options into its home folder, starts it with its panel shown, and starts the status watch.
    bool startProgram(bool autoListen = true);
    /// Signs in as a person does: `quillmark --toggle` opens the sign-in page in the scripted
    /// browser, which chooses the local account; waits until signed in and connected.
    bool signIn();
    /// Clicks through the onboarding sheet in the panel ("Continue", then "Start using
    /// Quillmark").
    bool finishOnboarding();
    /// Whether the gateway is receiving the open turn's audio: the microphone is open, and what
    /// is said now is heard from its first word.
    bool gatewayHearsTheTurn();
    /// Presses the global hot key (Alt+Space) on the X server.
    void pressHotkey();
    /// Clicks a point of the panel given from its bottom-right corner.
    bool clickPanelFromBottomRight(int fromRight, int fromBottom);
    /// Sends a message from the panel's composer as a person does: clicks the field (given from
    /// the panel's bottom-right corner), waits until it shows the focus, types `text` (ASCII
    /// letters, digits and spaces) through XTEST, waits until it shows the text, presses Return.
    bool sendFromComposer(int fromRight, int fromBottom, const QString& text);
    /// Asks the program to quit and waits until it has; kills it when it does not.
    void quitProgram();

    StatusWatch& status() { return *m_status; }
    SpeakerMonitor& speaker() { return *m_speaker; }
    VirtualMicrophone& microphone() { return *m_microphone; }
    Display* display() const { return m_display; }
    QProcess* program() { return m_program.get(); }
    const QProcessEnvironment& environment() const { return m_environment; }
    /// What the program has printed (standard output and error) so far.
    QString programLog() const;
    /// What the gateway has printed on its standard output so far (one line a reply).
    QString gatewayOutput();
    /// The state, the gateway's lines and what it received in the last turn, for a failure.
    QString explain();
    /// The identity project the program signs in to (its keyring entry is keyed by it).
    static QString projectId() { return QStringLiteral("demo-test"); }
    /// The OAuth client the gateway's local sign-in knows (its default).
    static QString signInClientId()
    {
        return QStringLiteral("quillmark-dev.apps.googleusercontent.com");
    }
    /// The local account the gateway's sign-in page offers.
    static QString accountEmail() { return QStringLiteral("dev@quillmark.local"); }

private:
    VoiceLoopPrograms m_programs;
    QTemporaryDir m_home;
    QTemporaryDir m_config;
    QProcessEnvironment m_environment;
    std::unique_ptr<GatewayProcess> m_gateway;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<StatusWatch> m_status;
    std::unique_ptr<SpeakerMonitor> m_speaker;
    std::unique_ptr<VirtualMicrophone> m_microphone;
    instance::InstanceClient m_client;
    Display* m_display = nullptr;
    QString m_gatewayOutput;
};

} // namespace quillmark::testing

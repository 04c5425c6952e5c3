// Sign-in state, the spoken introduction, the colour scheme and the speaker watch.
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "core/Onboarding.h"
#include "core/StatusText.h"

#include <QPointer>

namespace quillmark {

void AppState::refreshAuth()
{
    m_isSignedIn = m_services.auth->isSignedIn();
    m_userEmail = m_services.auth->currentUserEmail();
    setStatusText(m_isSignedIn ? StatusText::ready() : StatusText::signInToBegin());
    emit isSignedInChanged();
    emit userEmailChanged();
    emit statusTextChanged();
    emit orbActivityChanged();

    if (m_isSignedIn) {
        m_services.backend->connect(
            [auth = m_services.auth](std::function<void(TokenResult)> done) {
                auth->idToken(std::move(done));
            });
    } else {
        // Nothing the agent asked for is typed into the desktop of a user who signed out.
        m_services.injector->cancelPending(Failure{TextInjecting::signedOutText()});
        m_services.backend->disconnect();
    }
    if (m_listenAfterRestore && !m_services.auth->isRestoring()) {
        m_listenAfterRestore = false;
        startListening();
    }
}

void AppState::signIn()
{
    if (m_platform.introSpeech->isSpeaking())
        m_platform.introSpeech->stopImmediately();
    onMainThread([](AppState& state) {
        state.m_services.auth->signIn(
            [self = QPointer<AppState>(&state)](std::optional<Failure> failure) {
                // Success shows up through the identity service's change callback.
                if (self && failure)
                    self->assignStatus(StatusText::signInFailed(failure->description));
            });
    });
}

void AppState::signOut()
{
    // The turn ends first, so that what was said so far still reaches the gateway.
    stopListening();
    // A failure leaves the user signed in; the panel shows what `isSignedIn` says.
    (void)m_services.auth->signOut();
}

bool AppState::didOnboard() const
{
    return m_settings.didOnboard();
}

bool AppState::presentsOnboarding() const
{
    return quillmark::presentsOnboarding(m_isSignedIn, didOnboard());
}

void AppState::finishOnboarding()
{
    m_settings.setDidOnboard(true);
    emit didOnboardChanged();
    maybeAutoStartListening();
}

bool AppState::hotkeyHeld() const
{
    return m_services.hotkey->holdsKey();
}

void AppState::playSignInIntroIfNeeded()
{
    if (m_isSignedIn || m_didPlaySignInIntro)
        return;
    m_didPlaySignInIntro = true;
    m_platform.introSpeech->speak(introductionText(), introductionLanguage(), introductionRate);
}

void AppState::updateResolvedScheme()
{
    switch (m_themePreference) {
    case ThemePreference::light:
        assignResolvedScheme(ColorScheme::light);
        return;
    case ThemePreference::dark:
        assignResolvedScheme(ColorScheme::dark);
        return;
    case ThemePreference::system:
        break;
    }
    assignResolvedScheme(systemColorScheme());
}

ColorScheme AppState::systemColorScheme() const
{
    return m_platform.appearance->systemScheme();
}

void AppState::unmuteSpeaker()
{
    m_platform.audioDevices->ensureCurrentOutputAudible();
    refreshSpeakerState();
}

void AppState::refreshSpeakerState()
{
    bool silent = false;
    if (const std::optional<quint32> device = m_platform.audioDevices->currentOutputDeviceId()) {
        if (m_platform.audioDevices->isMuted(*device)) {
            silent = true;
        } else {
            const std::optional<float> volume = m_platform.audioDevices->volume(*device);
            silent = volume && *volume <= silentVolume;
        }
    }
    if (silent != m_speakerSilent) {
        m_speakerSilent = silent;
        emit speakerSilentChanged();
    }
}

} // namespace quillmark

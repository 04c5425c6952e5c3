// Sign-in state, the introduction, the colour scheme and the speaker watch.
#include "AppStateFixture.h"
#include "core/StatusText.h"

namespace quillmark::testing {
namespace {

// Signing in makes the state ready and installs a token provider on the gateway link; signing out
// disconnects the link.
TEST_F(AppStateTest, SignInAndOutFollowTheIdentityService)
{
    AppState& s = make();
    services.auth->report(true, QStringLiteral("ada@example.com"));
    scheduler.runPending();
    EXPECT_TRUE(s.isSignedIn());
    EXPECT_EQ(s.userEmail(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(s.statusText(), StatusText::ready());
    ASSERT_TRUE(services.backend->tokenProvider);

    // The provider asks the identity service each time and hands its answer back.
    std::vector<TokenResult> answers;
    // Two calls queue two requests with the identity service, answered here with a token and then
    // a failure. Each answer reaches its own callback unchanged and in order.
    for (int attempt = 0; attempt < 2; ++attempt)
        services.backend->tokenProvider([&](TokenResult r) { answers.push_back(std::move(r)); });
    ASSERT_EQ(services.auth->pendingTokens.size(), 2u);
    services.auth->pendingTokens[0](QStringLiteral("token-1"));
    services.auth->pendingTokens[1](Failure{QStringLiteral("Not signed in.")});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(std::get<QString>(answers[0]), QStringLiteral("token-1"));
    EXPECT_EQ(std::get<Failure>(answers[1]).description, QStringLiteral("Not signed in."));

    services.auth->report(false);
    scheduler.runPending();
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(s.userEmail().has_value());
    EXPECT_EQ(s.statusText(), StatusText::signInToBegin());
    // The gateway sees only a connect on sign-in and a disconnect on sign-out.
    EXPECT_EQ(
        services.log->filter(QStringLiteral("backend.")),
        QStringList({QStringLiteral("backend.connect"), QStringLiteral("backend.disconnect")}));
}

TEST_F(AppStateTest, SignInAndConnectionChangesAreAnnouncedWithTheirStatus)
{
    AppState& s = make();
    QStringList seen;
    // The handlers read the state inside the signal, so the recorded text shows what was already
    // updated when the signal fired.
    QObject::connect(&s, &AppState::isSignedInChanged, [&] {
        seen.append(
            QStringLiteral("%1 %2 %3").arg(s.isSignedIn()).arg(s.userEmailText(), s.statusText()));
    });
    QObject::connect(&s, &AppState::connectionChanged, [&] { seen.append(s.statusText()); });
    services.auth->report(true, QStringLiteral("ada@example.com"));
    scheduler.runPending();
    connectionChanges(BackendConnectionState::failed(QStringLiteral("Connection refused")));
    connectionChanges(BackendConnectionState::connected());
    services.auth->report(false);
    scheduler.runPending();
    // "0  Sign in to begin" has two spaces because userEmailText is empty when signed out. The
    // failure and the reconnection are each announced with their own status.
    EXPECT_EQ(seen, QStringList({QStringLiteral("1 ada@example.com Ready"),
                                 QStringLiteral("Disconnected: Connection refused"),
                                 QStringLiteral("Ready"), QStringLiteral("0  Sign in to begin")}))
        << seen.join(u'|').toStdString();
}

TEST_F(AppStateTest, FailedSignInShowsWhy)
{
    AppState& s = make();
    s.signIn();
    EXPECT_TRUE(services.auth->pendingSignIns.empty()) << "sign-in runs as a main-thread task";
    scheduler.runPending();
    ASSERT_EQ(services.auth->pendingSignIns.size(), 1u);
    // A failure puts its description after "Sign-in failed: ".
    services.auth->pendingSignIns[0](Failure{QStringLiteral("The user cancelled.")});
    EXPECT_EQ(s.statusText(), QStringLiteral("Sign-in failed: The user cancelled."));
    EXPECT_FALSE(s.isSignedIn());

    s.signIn();
    scheduler.runPending();
    services.auth->pendingSignIns[1](std::nullopt);
    EXPECT_EQ(s.statusText(), QStringLiteral("Sign-in failed: The user cancelled."))
        << "success shows up only through the identity service's report";
}

// Each case makes a fresh state, marks the identity service as still restoring and toggles.
// Nothing opens and no sign-in is asked for until the report arrives.
TEST_F(AppStateTest, AToggleWhileTheStoredSessionIsReadWaitsForIt)
{
    // A toggle that started the program arrives before the keyring has answered.
    struct Case {
        const char* what;
        bool storedSession;
        int toggles;
        bool listening;
        size_t signIns;
    } const cases[] = {
        {"a returning user: the turn opens once the session is back", true, 1, true, 0},
        {"no stored session: the sign-in is asked for then", false, 1, false, 1},
        {"a second toggle takes the first back", true, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings->setAutoListen(false);
        settings->setDidOnboard(true);
        services.auth->signedIn = false;
        services.auth->pendingSignIns.clear();
        AppState& s = make();
        services.auth->restoring = true;
        for (int i = 0; i < c.toggles; ++i)
            s.toggleListening();
        scheduler.runPending();
        EXPECT_FALSE(s.isListening());
        EXPECT_TRUE(services.auth->pendingSignIns.empty()) << "no sign-in while the session is read";

        // The report ends the restore. Signed in, one toggle opens the turn and two take it back;
        // signed out, the sign-in is asked for instead.
        if (c.storedSession)
            services.auth->report(true, QStringLiteral("ada@example.com"));
        else
            services.auth->report(false);
        scheduler.runPending();
        EXPECT_EQ(s.isListening(), c.listening);
        EXPECT_EQ(services.auth->pendingSignIns.size(), c.signIns);
        // An open turn is closed so the next case starts idle.
        if (s.isListening())
            s.stopListening();
    }
}

// Three calls speak once, logged as en-US 0.96. signIn stops the speech at once, while the sign-in
// itself waits for runPending.
TEST_F(AppStateTest, TheIntroductionIsSpokenOncePerRunAndStoppedBySignIn)
{
    AppState& s = make();
    for (int shown = 0; shown < 3; ++shown)
        s.playSignInIntroIfNeeded();
    EXPECT_EQ(services.log->filter(QStringLiteral("intro.speak")),
              QStringList{QStringLiteral("intro.speak en-US 0.96")});
    EXPECT_EQ(platform.introSpeech->spokenText, AppState::introductionText());

    s.signIn();
    EXPECT_EQ(services.log->last(), QStringLiteral("intro.stopImmediately"));
    scheduler.runPending();
    EXPECT_EQ(services.log->last(), QStringLiteral("auth.signIn"));
}

TEST_F(AppStateTest, NoIntroductionWhenSignedIn)
{
    AppState& s = makeReady();
    s.playSignInIntroIfNeeded();
    EXPECT_TRUE(services.log->filter(QStringLiteral("intro.")).isEmpty());
}

// A chosen theme keeps its scheme whatever the desktop reports. Switching to system takes the
// desktop's current scheme at once, and later changes apply only when their queued report runs.
TEST_F(AppStateTest, OnlyTheSystemThemeFollowsTheDesktop)
{
    settings->setThemePreference(ThemePreference::dark);
    platform.appearance->scheme = ColorScheme::dark;
    AppState& s = make();
    scheduler.runPending();
    platform.appearance->change(ColorScheme::light);
    scheduler.runPending();
    EXPECT_EQ(s.resolvedScheme(), ColorScheme::dark) << "a chosen theme ignores the desktop";

    s.setThemePreference(ThemePreference::system);
    EXPECT_EQ(s.resolvedScheme(), ColorScheme::light);
    platform.appearance->change(ColorScheme::dark);
    EXPECT_EQ(s.resolvedScheme(), ColorScheme::light) << "reports arrive as main-thread tasks";
    scheduler.runPending();
    EXPECT_EQ(s.resolvedScheme(), ColorScheme::dark);

    // Choosing light applies at once, without the scheduler.
    s.setThemePreference(ThemePreference::light);
    EXPECT_EQ(s.resolvedScheme(), ColorScheme::light);
}

// The cases put the silence threshold at a volume of 0.001 inclusive, with 0.0011 audible. A mute
// counts with or without a volume control, and with no output device the speaker is not silent,
// even when muted at zero.
TEST_F(AppStateTest, SpeakerCountsAsSilentWhenMutedOrNearZero)
{
    const struct {
        const char* name;
        std::optional<quint32> device;
        bool muted;
        std::optional<float> volume;
        bool silent;
    } cases[] = {
        {"audible", 3, false, 0.5f, false},
        {"muted", 3, true, 0.5f, true},
        {"volume 0.0005", 3, false, 0.0005f, true},
        {"volume at the threshold", 3, false, 0.001f, true},
        {"volume just above", 3, false, 0.0011f, false},
        {"no volume control", 3, false, std::nullopt, false},
        {"muted without volume control", 3, true, std::nullopt, true},
        {"no output device", std::nullopt, true, 0.0f, false},
    };
    AppState& s = make();
    // One state serves all cases, and refreshSpeakerState reads the fake's current values each
    // time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.audioDevices->outputDevice = c.device;
        platform.audioDevices->muted = c.muted;
        platform.audioDevices->outputVolume = c.volume;
        s.refreshSpeakerState();
        EXPECT_EQ(s.speakerSilent(), c.silent);
    }
}

} // namespace
} // namespace quillmark::testing

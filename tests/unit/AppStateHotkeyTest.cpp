// The hot key's binding, how a new one is chosen, and what the status line says while another
// program holds the key.
#include "AppStateFixture.h"

#include <QSignalSpy>

namespace quillmark::testing {
namespace {

// The sentence that both hotkeyConflict and statusText show while another program holds Alt+Space,
// the default binding.
const QString altSpaceTaken =
    QStringLiteral("Alt+Space is used by another program \u2014 choose a shortcut in Settings");

// Each case writes a stored binding, or none, before the state is made. Per the cases, Ctrl, Alt
// or Meta with one key is kept, and "Ctrl++" counts, with plus as the key. A bare key, Shift
// alone, modifiers with no key, a two-step sequence, a Hyper modifier and an empty string all fall
// back to Alt+Space.
TEST_F(AppStateTest, TheStoredBindingIsRegisteredAndUnusableOnesFallBackToTheDefault)
{
    struct Case {
        std::optional<QString> stored;
        QString binding;
    } const cases[] = {
        {std::nullopt, QStringLiteral("Alt+Space")},
        {QStringLiteral("Ctrl+Alt+K"), QStringLiteral("Ctrl+Alt+K")},
        {QStringLiteral("Meta+F9"), QStringLiteral("Meta+F9")},
        {QStringLiteral("Ctrl++"), QStringLiteral("Ctrl++")},
        {QStringLiteral("K"), QStringLiteral("Alt+Space")},
        {QStringLiteral("Shift+K"), QStringLiteral("Alt+Space")},
        {QStringLiteral("Ctrl+Alt"), QStringLiteral("Alt+Space")},
        {QStringLiteral("Ctrl+K, Ctrl+L"), QStringLiteral("Alt+Space")},
        {QStringLiteral("Hyper+K"), QStringLiteral("Alt+Space")},
        {QString(), QStringLiteral("Alt+Space")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(absent)")).toStdString());
        // Clearing the store and the fake's list gives each case an empty settings file, so only
        // this construction's registration is left to compare.
        settings->store().clear();
        if (c.stored)
            settings->store().setValue(QStringLiteral("hotkey"), *c.stored);
        services.hotkey->registered.clear();
        AppState& s = make();
        EXPECT_EQ(s.hotkeyText(), c.binding);
        EXPECT_EQ(s.property("hotkeyText").toString(), c.binding);
        EXPECT_EQ(services.hotkey->registered, QStringList{c.binding});
        EXPECT_EQ(s.hotkeyConflict(), QString());
    }
}

TEST_F(AppStateTest, ATakenKeyShowsItsSentenceInPlaceOfARestingStatusOnly)
{
    // The fake grabs keys and refuses Alt+Space, so construction meets a conflict on the default
    // binding before anyone signs in.
    services.hotkey->grabs = true;
    services.hotkey->taken = QStringList{QStringLiteral("Alt+Space")};
    settings->setAutoListen(false);
    settings->setDidOnboard(true);
    AppState& s = make();
    EXPECT_FALSE(s.hotkeyHeld());
    EXPECT_EQ(s.hotkeyConflict(), altSpaceTaken);
    EXPECT_EQ(s.statusText(), altSpaceTaken) << "in place of \"Sign in to begin\"";
    // Read through Qt's property system, statusText gives the same sentence as the getter.
    EXPECT_EQ(s.property("statusText").toString(), altSpaceTaken);

    services.auth->report(true, QStringLiteral("ada@example.com"));
    connectionChanges(BackendConnectionState::connected());
    EXPECT_EQ(s.statusText(), altSpaceTaken) << "in place of \"Ready\"";

    // A turn's status and an error show over it; it is back once the status rests again.
    s.startListening();
    EXPECT_EQ(s.statusText(), QStringLiteral("Listening\u2026"));
    s.stopListening();
    EXPECT_EQ(s.statusText(), QStringLiteral("Thinking\u2026"));
    // While Thinking, the orb's activity is 0.6, as in a turn without a conflict; only the status
    // text is replaced.
    EXPECT_FLOAT_EQ(s.orbActivity(), 0.6f) << "the orb still sees the turn's status";
    eventJson(R"({"type":"speak_start","sampleRate":24000})");
    eventJson(R"({"type":"speak_end"})");
    // speak_start and then speak_end bring the status back to rest, and the conflict sentence
    // returns.
    EXPECT_EQ(s.statusText(), altSpaceTaken);
    connectionChanges(BackendConnectionState::failed(QStringLiteral("no route")));
    // A connection failure's text shows over the sentence, and a new connection brings the
    // sentence back.
    EXPECT_EQ(s.statusText(), QStringLiteral("Disconnected: no route"));
    connectionChanges(BackendConnectionState::connected());
    EXPECT_EQ(s.statusText(), altSpaceTaken);

    // The other program lets the key go and the grab takes it: the sentence leaves, announced.
    QSignalSpy status(&s, &AppState::statusTextChanged);
    // The spies are attached before the release, so they count only the announcements it causes.
    QSignalSpy conflict(&s, &AppState::hotkeyConflictChanged);
    QSignalSpy held(&s, &AppState::hotkeyHeldChanged);
    services.hotkey->takeAway(false);
    // The fake reports the release, but the state changes only once the scheduler runs queued
    // work.
    EXPECT_EQ(status.count(), 0) << "told on the main thread, after queued work";
    scheduler.runPending();
    EXPECT_EQ(s.statusText(), QStringLiteral("Ready"));
    EXPECT_EQ(s.hotkeyConflict(), QString());
    EXPECT_TRUE(s.hotkeyHeld());
    EXPECT_GE(status.count(), 1);
    EXPECT_GE(conflict.count(), 1);
    EXPECT_GE(held.count(), 1);
}

// setHotkey returns a non-empty message for a refused binding and an empty string on success. A
// refusal registers nothing, keeps Alt+Space and writes no "hotkey" key.
TEST_F(AppStateTest, ACombinationWithoutCtrlAltOrMetaIsRefusedAndNothingChanges)
{
    services.hotkey->grabs = true;
    AppState& s = make();
    for (const char* binding : {"K", "Shift+K", "Space", "", "Ctrl+", "Alt"}) {
        SCOPED_TRACE(binding);
        services.hotkey->registered.clear();
        EXPECT_FALSE(s.setHotkey(QString::fromUtf8(binding)).isEmpty());
        EXPECT_TRUE(services.hotkey->registered.isEmpty());
        EXPECT_EQ(s.hotkeyText(), QStringLiteral("Alt+Space"));
        EXPECT_FALSE(settings->store().contains(QStringLiteral("hotkey")));
    }
    EXPECT_EQ(s.setHotkey(QStringLiteral("Shift+K")),
              QStringLiteral("Hold Ctrl, Alt or Super with the key."));
}

// Each pass starts from empty settings and a fresh state. Its construction registers Alt+Space
// before setHotkey registers the new key, which gives the two-entry list.
TEST_F(AppStateTest, ANewBindingIsGrabbedStoredAndAnnounced)
{
    // Grabbed here, and also where nothing grabs (the panel then binds the new key itself).
    for (const bool grabs : {true, false}) {
        SCOPED_TRACE(grabs);
        settings->store().clear();
        services.hotkey->grabs = grabs;
        services.hotkey->registered.clear();
        AppState& s = make();
        QSignalSpy text(&s, &AppState::hotkeyTextChanged);
        EXPECT_EQ(s.setHotkey(QStringLiteral("Ctrl+Alt+K")), QString());
        EXPECT_EQ(s.hotkeyText(), QStringLiteral("Ctrl+Alt+K"));
        EXPECT_EQ(text.count(), 1);
        EXPECT_EQ(services.hotkey->registered,
                  QStringList({QStringLiteral("Alt+Space"), QStringLiteral("Ctrl+Alt+K")}));
        // hotkeyHeld follows whether the fake grabs, yet the binding is kept and stored either
        // way.
        EXPECT_EQ(s.hotkeyHeld(), grabs);
        EXPECT_EQ(settings->hotkey(), QStringLiteral("Ctrl+Alt+K"));
        // A second AppSettings on the same path reads the new binding, so setHotkey writes it
        // through to the file.
        EXPECT_EQ(AppSettings(settingsPath).hotkey(), QStringLiteral("Ctrl+Alt+K"));
        services.hotkey->press();
        scheduler.runPending();
        EXPECT_EQ(services.auth->pendingSignIns.size(), 1u) << "the new key toggles";
        // Clearing the pending sign-in keeps the count at one for the next pass.
        services.auth->pendingSignIns.clear();
    }
}

// Only Ctrl+Alt+K is taken, so Alt+Space is held after construction.
TEST_F(AppStateTest, ATakenNewBindingKeepsAWorkingOneAndReplacesABrokenOne)
{
    services.hotkey->grabs = true;
    services.hotkey->taken = QStringList{QStringLiteral("Ctrl+Alt+K")};
    AppState& s = make();
    ASSERT_TRUE(s.hotkeyHeld());
    // While the current key works, a taken new one is refused with a message that names both keys.
    EXPECT_EQ(s.setHotkey(QStringLiteral("Ctrl+Alt+K")),
              QStringLiteral("Ctrl+Alt+K is used by another program \u2014 Alt+Space stays your "
                             "shortcut."));
    EXPECT_EQ(s.hotkeyText(), QStringLiteral("Alt+Space"));
    EXPECT_TRUE(s.hotkeyHeld()) << "grabbed again";
    // The old key is registered again after the refused attempt, no conflict shows and nothing is
    // stored.
    EXPECT_EQ(services.hotkey->registered.last(), QStringLiteral("Alt+Space"));
    EXPECT_EQ(s.hotkeyConflict(), QString());
    EXPECT_FALSE(settings->store().contains(QStringLiteral("hotkey")));

    // Where the current key does not work either, the user's new choice is kept and its
    // conflict shown; a free one then clears it.
    services.hotkey->taken.append(QStringLiteral("Alt+Space"));
    // The first state is destroyed before a second is made with both keys taken, so the new state
    // starts with the Alt+Space conflict.
    state.reset();
    make();
    ASSERT_EQ(state->hotkeyConflict(), altSpaceTaken);
    // Now setHotkey returns an empty string although Ctrl+Alt+K is taken too: the choice is kept
    // and stored, and its own conflict sentence replaces the old one.
    EXPECT_EQ(state->setHotkey(QStringLiteral("Ctrl+Alt+K")), QString());
    EXPECT_EQ(state->hotkeyText(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(state->hotkeyConflict(),
              QStringLiteral("Ctrl+Alt+K is used by another program \u2014 choose a shortcut in "
                             "Settings"));
    // Signed out, the status is resting, so it shows the conflict sentence.
    EXPECT_EQ(state->statusText(), state->hotkeyConflict());
    EXPECT_EQ(settings->hotkey(), QStringLiteral("Ctrl+Alt+K"));

    // A free key is held, the conflict clears and the status falls back to "Sign in to begin".
    EXPECT_EQ(state->setHotkey(QStringLiteral("Ctrl+Alt+J")), QString());
    EXPECT_TRUE(state->hotkeyHeld());
    EXPECT_EQ(state->hotkeyConflict(), QString());
    EXPECT_EQ(state->statusText(), QStringLiteral("Sign in to begin"));
}

} // namespace
} // namespace quillmark::testing

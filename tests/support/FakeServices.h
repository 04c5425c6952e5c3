#pragma once

#include "core/ServiceContainer.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace quillmark::testing {

/// One log that every fake writes its calls to, so that tests can check their order across
/// services ("backend.send barge_in", "tts.stopImmediately", ...).
using CallLog = std::shared_ptr<QStringList>;

class FakeAudioCapture final : public AudioCapturing {
public:
    explicit FakeAudioCapture(CallLog log) : m_log(std::move(log)) {}
    bool isCapturing() const override { return capturing; }
    std::optional<Failure> start() override
    {
        m_log->append(QStringLiteral("audio.start"));
        if (failure)
            return failure;
        capturing = true;
        return std::nullopt;
    }
    void stop() override
    {
        m_log->append(QStringLiteral("audio.stop"));
        capturing = false;
    }
    /// Capture ends by itself, as when the last microphone is unplugged.
    void lose(const Failure& why)
    {
        capturing = false;
        if (onFailure)
            onFailure(why);
    }

    bool capturing = false;
    std::optional<Failure> failure; ///< what the next start() fails with

private:
    CallLog m_log;
};

class FakeTTS final : public TTSPlaying {
public:
    explicit FakeTTS(CallLog log) : m_log(std::move(log)) {}
    bool isPlaying() const override { return playing; }
    /// What is queued has played: as the player reports it after the end of an utterance.
    void playOut()
    {
        playing = false;
        if (onDrained)
            onDrained();
    }
    bool playing = false; ///< audio still queued; false: an utterance's end finishes at once
    void begin(int sampleRate) override
    {
        m_log->append(QStringLiteral("tts.begin %1").arg(sampleRate));
    }
    void enqueue(const QByteArray& audio) override
    {
        m_log->append(QStringLiteral("tts.enqueue %1").arg(audio.size()));
    }
    void endUtterance() override { m_log->append(QStringLiteral("tts.endUtterance")); }
    void stopImmediately() override { m_log->append(QStringLiteral("tts.stopImmediately")); }

private:
    CallLog m_log;
};

class FakeBackend final : public BackendConnecting {
public:
    explicit FakeBackend(CallLog log) : m_log(std::move(log)) {}
    void connect(TokenProvider provider) override
    {
        m_log->append(QStringLiteral("backend.connect"));
        tokenProvider = std::move(provider);
    }
    void disconnect() override { m_log->append(QStringLiteral("backend.disconnect")); }
    void send(const ClientMessage& message) override
    {
        m_log->append(QStringLiteral("backend.send ") + message.typeName());
        sent.append(message);
    }
    void sendAudio(const QByteArray& frame) override
    {
        m_log->append(QStringLiteral("backend.sendAudio %1").arg(frame.size()));
    }

    QList<ClientMessage> sent;
    TokenProvider tokenProvider;

private:
    CallLog m_log;
};

class FakeInjector final : public TextInjecting {
public:
    explicit FakeInjector(CallLog log) : m_log(std::move(log)) {}
    /// Like the real one, tells what it still holds when it goes.
    ~FakeInjector() override
    {
        m_log->append(QStringLiteral("injector.destroyed"));
        while (!pending.empty())
            finish(Failure{closingText()});
    }
    void typeText(const QString& text, Done done) override
    {
        m_log->append(QStringLiteral("injector.typeText ") + text);
        pending.push_back(std::move(done));
    }
    void performKeys(const QList<KeyAction>& actions, Done done) override
    {
        m_log->append(QStringLiteral("injector.performKeys %1").arg(actions.size()));
        keys.append(actions);
        pending.push_back(std::move(done));
    }
    bool ensureAccessibilityPermission(bool prompt) override
    {
        if (prompt)
            m_log->append(QStringLiteral("injector.ensureAccessibilityPermission prompt"));
        return accessibility;
    }
    void cancelPending(const Failure& reason) override
    {
        m_log->append(QStringLiteral("injector.cancelPending ") + reason.description);
        while (!pending.empty())
            finish(reason);
    }
    /// Ends the oldest request still under way, as typed or with a failure.
    void finish(std::optional<Failure> failure = std::nullopt)
    {
        Done done = std::move(pending.front());
        pending.erase(pending.begin());
        if (done)
            done(std::move(failure));
    }

    bool accessibility = true; ///< synthetic input is possible
    QList<KeyAction> keys;
    std::vector<Done> pending; ///< requests under way, oldest first

private:
    CallLog m_log;
};

/// A hot key registrar: a registration holds its binding unless the binding is in `taken`
/// (another program holds it) or `grabs` is false (no display, as by default).
class FakeHotkey final : public HotkeyRegistering {
public:
    void registerHotkey(const QString& binding, std::function<void()> toggle) override
    {
        onToggle = std::move(toggle);
        registered.append(binding);
        taken_ = grabs && taken.contains(binding);
        held = grabs && !taken_;
        if (onHoldChange)
            onHoldChange();
    }
    bool holdsKey() const override { return held; }
    bool keyTaken() const override { return taken_; }
    void press() const { onToggle(); }
    /// The grab takes or loses the key, and says so.
    void hold(bool holds)
    {
        held = holds;
        if (onHoldChange)
            onHoldChange();
    }
    /// Another program takes the key from the grab (or gives it back), as after a new keyboard
    /// mapping, and says so.
    void takeAway(bool isTaken)
    {
        taken_ = isTaken;
        held = grabs && !isTaken;
        if (onHoldChange)
            onHoldChange();
    }

    std::function<void()> onToggle;
    bool held = false;
    bool grabs = false;
    QStringList taken;
    /// Every binding registered, oldest first.
    QStringList registered;

private:
    bool taken_ = false;
};

/// An identity service whose answers the test gives: sign-in and token requests wait in
/// `pendingSignIns` / `pendingTokens` until the test completes them.
class FakeAuth final : public AuthProviding {
public:
    explicit FakeAuth(CallLog log) : m_log(std::move(log)) {}
    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> currentUserEmail() const override { return email; }
    bool isRestoring() const override { return restoring; }
    void bootstrap() override { m_log->append(QStringLiteral("auth.bootstrap")); }
    void signIn(std::function<void(std::optional<Failure>)> done) override
    {
        m_log->append(QStringLiteral("auth.signIn"));
        pendingSignIns.push_back(std::move(done));
    }
    void idToken(std::function<void(TokenResult)> done) override
    {
        pendingTokens.push_back(std::move(done));
    }
    /// Signs out and reports it, unless `signOutFailure` says why it cannot.
    std::optional<Failure> signOut() override
    {
        m_log->append(QStringLiteral("auth.signOut"));
        if (signOutFailure)
            return signOutFailure;
        report(false);
        return std::nullopt;
    }

    /// Signs in or out and reports it, as the identity platform's listener would.
    void report(bool isSignedInNow, std::optional<QString> userEmail = std::nullopt)
    {
        restoring = false;
        signedIn = isSignedInNow;
        email = std::move(userEmail);
        if (onAuthChange)
            onAuthChange();
    }

    bool signedIn = false;
    /// Set by a test: the stored session is still being read.
    bool restoring = false;
    std::optional<QString> email;
    std::optional<Failure> signOutFailure;
    std::vector<std::function<void(std::optional<Failure>)>> pendingSignIns;
    std::vector<std::function<void(TokenResult)>> pendingTokens;

private:
    CallLog m_log;
};

/// The six fakes, sharing one call log.
struct FakeServices {
    CallLog log = std::make_shared<QStringList>();
    std::shared_ptr<FakeAudioCapture> audio = std::make_shared<FakeAudioCapture>(log);
    std::shared_ptr<FakeTTS> tts = std::make_shared<FakeTTS>(log);
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>(log);
    std::shared_ptr<FakeInjector> injector = std::make_shared<FakeInjector>(log);
    std::shared_ptr<FakeHotkey> hotkey = std::make_shared<FakeHotkey>();
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>(log);

    ServiceContainer container() const { return {audio, tts, backend, injector, hotkey, auth}; }
};

} // namespace quillmark::testing

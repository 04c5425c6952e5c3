#pragma once

#include "core/AppSettings.h"
#include "core/AppState.h"
#include "support/FakePlatform.h"
#include "support/FakeServices.h"
#include "support/ManualScheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace quillmark::testing {

/// An AppState over fakes, a manual clock and a real settings file in a temporary folder.
class AppStateTest : public ::testing::Test {
public:
    AppStateTest()
        : settingsPath(folder.filePath(QStringLiteral("Quillmark.conf"))),
          settings(std::make_unique<AppSettings>(settingsPath)), platform(services.log)
    {
    }

    /// Makes the state (after the test has prepared settings and fakes).
    AppState& make()
    {
        state = std::make_unique<AppState>(services.container(), platform.ports(), *settings,
                                           scheduler);
        return *state;
    }

    /// Makes the state, signs in, connects, and marks onboarding as done; clears the log.
    AppState& makeReady(bool autoListen = false)
    {
        settings->setAutoListen(autoListen);
        settings->setDidOnboard(true);
        make();
        services.auth->report(true, QStringLiteral("ada@example.com"));
        connectionChanges(BackendConnectionState::connected());
        services.log->clear();
        services.backend->sent.clear();
        return *state;
    }

    /// The gateway link reports a state; the state sees it once queued work has run.
    void connectionChanges(const BackendConnectionState& connection)
    {
        services.backend->onConnectionChange(connection);
        scheduler.runPending();
    }

    /// The gateway sends an event.
    void event(const ServerMessage& message)
    {
        services.backend->onEvent(message);
        scheduler.runPending();
    }

    /// The gateway sends JSON text.
    void eventJson(const char* json) { event(ServerMessage::decode(json)); }

    /// The microphone reports a level.
    void level(float value)
    {
        services.audio->onLevel(value);
        scheduler.runPending();
    }

    QStringList sentTypes() const
    {
        QStringList types;
        for (const ClientMessage& message : services.backend->sent)
            types.append(message.typeName());
        return types;
    }

    const ClientMessage::Hello* lastHello() const
    {
        for (auto it = services.backend->sent.rbegin(); it != services.backend->sent.rend(); ++it) {
            if (const auto* hello = it->as<ClientMessage::Hello>())
                return hello;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    QString settingsPath;
    std::unique_ptr<AppSettings> settings;
    ManualScheduler scheduler;
    FakeServices services;
    FakePlatform platform;
    std::unique_ptr<AppState> state;
};

} // namespace quillmark::testing

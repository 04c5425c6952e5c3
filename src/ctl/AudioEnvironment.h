#pragma once

#include "audio/AudioDevices.h"
#include "audio/pulse/PulseAudioSystem.h"
#include "core/AppSettings.h"
#include "core/QtScheduler.h"
#include "ctl/Commands.h"

#include <memory>

namespace quillmark::ctl {

/// The sound server and the user's device choices, as the audio commands need them.
struct AudioEnvironment {
    AppSettings settings;
    QtScheduler scheduler;
    std::shared_ptr<PulseContext> pulse;
    std::unique_ptr<PulseAudioSystem> system;
    std::unique_ptr<AudioDevices> devices;

    /// Connects; on failure prints why and returns false.
    bool connect()
    {
        QString error;
        pulse = PulseContext::connect(QStringLiteral("quillmarkctl"), scheduler, error);
        if (!pulse) {
            printError(error);
            return false;
        }
        system = std::make_unique<PulseAudioSystem>(pulse);
        devices = std::make_unique<AudioDevices>(*system, settings);
        return true;
    }
};

} // namespace quillmark::ctl

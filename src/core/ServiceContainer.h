#pragma once

#include "core/AudioCapturing.h"
#include "core/AuthProviding.h"
#include "core/BackendConnecting.h"
#include "core/HotkeyRegistering.h"
#include "core/TTSPlaying.h"
#include "core/TextInjecting.h"

#include <memory>

namespace quillmark {

/// The six services the conversation core drives, each behind its interface.
struct ServiceContainer {
    std::shared_ptr<AudioCapturing> audio;
    std::shared_ptr<TTSPlaying> tts;
    std::shared_ptr<BackendConnecting> backend;
    std::shared_ptr<TextInjecting> injector;
    std::shared_ptr<HotkeyRegistering> hotkey;
    std::shared_ptr<AuthProviding> auth;
};

} // namespace quillmark

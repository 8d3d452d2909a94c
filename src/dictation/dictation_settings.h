#pragma once
// What a dictation session takes from the application besides the service:
// the microphone and its time limits. Tests pass a fake backend and short
// limits.
#include <chrono>
#include <functional>
#include <memory>

#include "dictation/audio_backend.h"

namespace sormavine {

struct DictationTimings {
    // Name resolution, TCP, TLS and the upgrade together.
    std::chrono::milliseconds connect{std::chrono::seconds(20)};
    // From the start of the loop until the service's first "ready".
    std::chrono::milliseconds ready{std::chrono::seconds(20)};
    // From the first "ready" until the session finishes by itself.
    std::chrono::milliseconds recording{std::chrono::seconds(290)};
    // From a finish request until "done", without and with a builder frame.
    std::chrono::milliseconds done_wait{std::chrono::seconds(25)};
    std::chrono::milliseconds done_wait_with_builder{std::chrono::seconds(60)};
};

struct DictationSettings {
    std::shared_ptr<AudioBackend> audio_backend;
    DictationTimings timings;
    // Tests: called on the session's thread when its loop takes a cancel, so
    // that a scripted service can act only once that has happened.
    std::function<void()> cancel_taken;
};

}  // namespace sormavine

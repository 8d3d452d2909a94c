#pragma once
// The two flags a dictation session shares with its capture side. Each has
// one writer and is never cleared: the session loop sets `stop_requested`,
// the capture side sets `capture_failed`.
#include <atomic>

namespace sormavine {

struct CaptureFlags {
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> capture_failed{false};
};

}  // namespace sormavine

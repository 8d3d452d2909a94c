#pragma once
// The one way back to the main thread: a FIFO of closures drained on the
// GLib main loop. Command replies and channel messages share it, so a
// session's last messages always reach the page before its reply.
#include <functional>

namespace sormavine {

class MainOutbox {
public:
    // Queues `work` to run on the main thread after everything queued before.
    static void post(std::function<void()> work);
    // Runs what is queued now (tests and shutdown).
    static void drain();
};

}  // namespace sormavine

#pragma once
// The one way back to the main thread: a FIFO of closures drained on the
// GLib main loop. Command replies and channel messages share it, so a
// session's last messages always reach the page before its reply.
#include <functional>

namespace sormavine {

class MainOutbox {
public:
    // Queues `work` to run on the main thread after everything queued before.
    // It always waits for the default main context's loop, even when no loop
    // runs yet; after close() it is dropped unrun.
    static void post(std::function<void()> work);
    // Runs what is queued now, on the calling (main) thread.
    static void drain();
    // The main loop has ended: what is queued and whatever is posted later is
    // dropped, so no reply reaches WebKit while the shell is torn down.
    static void close();
};

}  // namespace sormavine

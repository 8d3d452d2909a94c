/*
 * Wraps a reply callback in a shared one-shot object. Copies of the returned function share one
 * flag, so the first send through them wins, and the object's destructor sends the fallback reply
 * if none came.
 */
#include "commands/reply_once.h"

#include <atomic>

#include "error/messages.h"

namespace sormavine {

namespace {

class ReplyOnce {
public:
    explicit ReplyOnce(std::function<void(CommandReply)> sink) : sink_(std::move(sink)) {}
    ~ReplyOnce() {
        try {
            send(lost_call_reply());
        } catch (...) {
            // A destructor reports nothing more.
        }
    }
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;

    void send(CommandReply reply) {
        // exchange returns the old value, so of two racing sends one sees false and goes on, and
        // the other leaves without touching sink_.
        if (answered_.exchange(true)) return;
        // Moved out so that whatever the sink captured is released when this send ends, even while
        // copies of the wrapper live on.
        auto sink = std::move(sink_);
        if (sink) sink(std::move(reply));
    }

private:
    std::atomic<bool> answered_{false};
    std::function<void(CommandReply)> sink_;
};

}  // namespace

CommandReply lost_call_reply() {
    return reply_from_outcome(reject(CommandError::of(errors::kInternalError)));
}

std::function<void(CommandReply)> reply_exactly_once(std::function<void(CommandReply)> sink) {
    auto once = std::make_shared<ReplyOnce>(std::move(sink));
    return [once](CommandReply reply) { once->send(std::move(reply)); };
}

}  // namespace sormavine

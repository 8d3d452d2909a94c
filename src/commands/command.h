#pragma once
// What the dispatcher hands to command bodies and what they answer.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "error/command_error.h"
#include "util/json.h"

namespace sormavine {

// A call refused before its body ran: answered with this plain text.
struct ArgumentRefusal {
    std::string text;
};

// A reply value, serialised once. Records with a fixed member order are
// written from ordered_json; passed-through values keep sorted keys.
class ReplyValue {
public:
    ReplyValue() : text_("null") {}
    ReplyValue(const Json& value) : text_(dump_json(value)) {}  // NOLINT(implicit)
    ReplyValue(const nlohmann::ordered_json& value)             // NOLINT(implicit)
        : text_(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) {}
    static ReplyValue null() { return ReplyValue(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

using CommandRejection = std::variant<CommandError, ArgumentRefusal>;
using CommandOutcome = std::expected<ReplyValue, CommandRejection>;

// Turns a body's Result into an outcome.
template <typename T>
CommandOutcome to_outcome(Result<T> result) {
    if (!result) return std::unexpected(CommandRejection(std::move(result.error())));
    if constexpr (std::is_void_v<T>) {
        return ReplyValue::null();
    } else {
        return ReplyValue(std::move(*result));
    }
}

inline std::unexpected<CommandRejection> reject(CommandError error) {
    return std::unexpected(CommandRejection(std::move(error)));
}
inline std::unexpected<CommandRejection> reject(ArgumentRefusal refusal) {
    return std::unexpected(CommandRejection(std::move(refusal)));
}

// The per-call ordered channel from the native side to the page.
class EventChannel {
public:
    virtual ~EventChannel() = default;
    // Queues one message; messages arrive at the page in the order sent.
    // False when the channel can take no more (it has ended).
    virtual bool send(const Json& message) = 0;
    // Marks the end of the channel; nothing is delivered after it.
    virtual void end() = 0;
    // For a producer that can pause its own source while the page falls
    // behind: true when the page can take more now. Otherwise the channel
    // keeps `wake` and calls it once, from any thread and under its own lock
    // (so `wake` must only post and return), when the page has caught up; a
    // null `wake` drops a kept one, after which it is never called. A channel
    // without a reader to wait for always has room.
    virtual bool wait_room(std::function<void()> wake) {
        (void)wake;
        return true;
    }
};

using ChannelOpener = std::function<std::shared_ptr<EventChannel>(std::uint64_t id)>;

// What the page receives for a call: ok with a value, or a rejection whose
// JSON is the CommandError object or a plain string.
struct CommandReply {
    bool ok = false;
    std::string json_text;
};

struct CommandCall {
    std::string name;
    Json args;
    std::string window_label;
    // The main page's count when the call was dispatched (AppState::main_page).
    std::uint64_t page = 0;
    // Called exactly once, from any thread.
    std::function<void(CommandReply)> reply;
    ChannelOpener open_channel;
};

CommandReply reply_from_outcome(const CommandOutcome& outcome);

}  // namespace sormavine

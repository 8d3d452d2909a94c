#pragma once
// The bridge's wire format, apart from WebKit: the message a page posts to
// call a command, and the envelope its reply travels in.
//
//   page → native:  {"id": "call id", "cmd": "name", "args": {...}}   (args may be left out)
//   native → page:  {"ok":true,"value":...} or {"ok":false,"error":...}
//
// A reply ready while the message is being handled (the synchronous commands,
// refusals) is the message's own reply. Any later one reaches the page as
// window.__sormavineReply(id, envelope), and the message itself is answered
// with null as soon as it has been handed on.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "util/json.h"

namespace sormavine {

struct BridgeMessage {
    // Chosen by the page to match a late reply to its call.
    std::string id;
    std::string name;
    Json args;
};

// What the bridge knows of a posted message before reading it.
struct PostedMessage {
    // Whether the view that posted it shows the program's own page.
    bool from_program_page = false;
    // The message's text; nullopt when the page posted something else.
    std::optional<std::string_view> text;
};

// The longest call id the page may choose.
inline constexpr std::size_t kMaxCallIdBytes = 64;

// The call a message asks for, or the plain text that refuses it.
std::expected<BridgeMessage, std::string> parse_bridge_message(const PostedMessage& posted);

// The text that refuses a call to a command the program does not have.
std::string unknown_command_text(std::string_view name);

// The JSON text the page's promise resolves with.
std::string reply_envelope(const CommandReply& reply);

// A refusal as the page receives it: a plain JSON string as the error.
CommandReply refusal_reply(std::string_view text);

}  // namespace sormavine

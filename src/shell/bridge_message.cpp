/*
 * Checks a posted message and turns it into a command call or a text saying why not, and builds
 * the JSON text of replies. Parsing stops at the first failed check. A refusal text becomes a
 * failed CommandReply through refusal_reply, and reply_envelope wraps that like any other reply.
 */
#include "shell/bridge_message.h"

#include "shell/page_policy.h"

namespace sormavine {

namespace {

// Letters, digits, '-' and '_': a UUID or a counter, nothing that needs escaping.
bool is_call_id(const std::string& id) {
    if (id.empty() || id.size() > kMaxCallIdBytes) return false;
    for (unsigned char c : id) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::expected<BridgeMessage, std::string> parse_bridge_message(const PostedMessage& posted) {
    auto refuse = [](std::string why) { return std::unexpected("invalid bridge message: " + std::move(why)); };
    // Only the program's own page may call its commands, whatever else the
    // view might come to show.
    if (!posted.from_program_page) return refuse("not sent by the program's page");
    if (!posted.text) return refuse("expected JSON text");
    // Measured before parsing, so an oversized text costs no parse.
    if (posted.text->size() > kMaxBridgeMessageBytes) return refuse("too large");
    auto parsed = parse_json(*posted.text);
    if (!parsed) return refuse(parsed.error);
    if (!parsed.value->is_object()) return refuse("expected an object");
    const Json& message = *parsed.value;
    auto id = message.find("id");
    // The string test has to come before get_ref, which does not accept a value of another type.
    if (id == message.end() || !id->is_string() || !is_call_id(id->get_ref<const std::string&>())) {
        return refuse("missing or invalid call id");
    }
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return refuse("missing command name");
    auto args = message.find("args");
    // Missing args become {}, while args that are present are passed on whatever their JSON type,
    // null and arrays included.
    return BridgeMessage{id->get<std::string>(), cmd->get<std::string>(),
                         args == message.end() ? Json::object() : *args};
}

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

std::string reply_envelope(const CommandReply& reply) {
    std::string envelope = reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
    // json_text goes in verbatim, so it must already be JSON; an empty one turns into null, giving
    // {"ok":true,"value":null}.
    envelope += reply.json_text.empty() ? "null" : reply.json_text;
    envelope += "}";
    return envelope;
}

CommandReply refusal_reply(std::string_view text) { return CommandReply{false, dump_json(Json(std::string(text)))}; }

}  // namespace sormavine

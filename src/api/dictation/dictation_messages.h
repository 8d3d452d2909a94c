#pragma once
// The two formats of a dictation session: the service's JSON text frames and
// the events written to the page's channel, with the mapping between them.
// Every event member is always present; keys come out sorted.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "error/command_error.h"
#include "util/json.h"

namespace sormavine {

// The largest builder text sent as the first frame.
inline constexpr std::size_t kBuilderMaxBytes = 128'000;

// What one text frame of the service asks of the session.
namespace service_message {
struct Ignore {};
struct Ready {};
// Forward `event`; `ends` when the session then ends normally.
struct Emit {
    Json event;
    bool ends = false;
};
// The frame breaks the protocol: the session fails with dictation_failed.
struct Fail {};
}  // namespace service_message

using ServiceMessage =
    std::variant<service_message::Ignore, service_message::Ready, service_message::Emit, service_message::Fail>;

ServiceMessage read_service_message(std::string_view text);

// The builder as compact JSON with sorted keys at every level; none when it
// exceeds kBuilderMaxBytes.
std::optional<std::string> render_builder(const Json& builder);

CommandError dictation_failed();
CommandError dictation_send_failed();
CommandError microphone_unavailable();

}  // namespace sormavine

#pragma once
// The one failure value of every command and helper.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace sormavine {

// A code together with the one message it travels with. Every failure this
// program raises itself is one of these constants, kept beside the others of
// its module, so that no code leaves with another code's message.
struct ErrorKind {
    std::string_view code;
    std::string_view message;
};

struct CommandError {
    std::string code;
    std::string message;
    std::optional<std::uint16_t> status;
    std::optional<Json> issues;

    // `status` and `issues` absent.
    static CommandError of(ErrorKind kind) { return make(kind.code, kind.message); }
    // For codes and messages that come from elsewhere (the service's replies).
    static CommandError make(std::string_view code, std::string_view message);

    // The rejection value sent to the page: {code, message[, status][, issues]}
    // in that member order; absent members are left out, never null.
    nlohmann::ordered_json serialize() const;

    // Textual description used where start-up stops on an error.
    std::string describe() const;

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

template <typename T>
using Result = std::expected<T, CommandError>;

inline std::unexpected<CommandError> fail(ErrorKind kind) { return std::unexpected(CommandError::of(kind)); }

}  // namespace sormavine

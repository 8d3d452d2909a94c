#pragma once
// The one failure value of every command and helper.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace sormavine {

struct CommandError {
    std::string code;
    std::string message;
    std::optional<std::uint16_t> status;
    std::optional<Json> issues;

    // `status` and `issues` absent.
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

inline std::unexpected<CommandError> fail(std::string_view code, std::string_view message) {
    return std::unexpected(CommandError::make(code, message));
}

}  // namespace sormavine

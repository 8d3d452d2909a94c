#pragma once
// Mapping of a non-success reply of the service to a CommandError.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/command_error.h"

namespace sormavine {

// The service's error body.
struct BackendError {
    std::string error;
    std::string message;
    std::optional<Json> issues;  // JSON null counts as absent
};

// Object {error, message[, issues]} (other members ignored, a repeated member
// refused) or an array of two or three elements read by position.
std::optional<BackendError> decode_backend_error(std::string_view body);

// The defaults chosen by status alone.
CommandError default_error_for_status(std::uint16_t status);

// `body` is empty when reading it failed; the defaults are used then. The
// result always carries `status`.
CommandError error_from_status_and_body(std::uint16_t status, std::optional<std::string_view> body);

}  // namespace sormavine

/*
 * Turns a failed reply into a CommandError, preferring the code and message in the body. The body
 * is decoded first; when it is absent or does not have the expected shape, the status alone picks
 * one of the fixed errors.
 */
#include "error/service_error.h"

#include "error/messages.h"

namespace sormavine {

std::optional<BackendError> decode_backend_error(std::string_view body) {
    // Only the error record's own members may not repeat; `issues` is passed
    // through, where the last value wins.
    auto parsed = parse_json(body, JsonParseOptions{.max_depth = 128, .record_paths = {""}});
    if (!parsed) return std::nullopt;
    const Json& value = *parsed.value;
    BackendError out;
    const Json* issues = nullptr;
    if (value.is_object()) {
        auto e = value.find("error");
        auto m = value.find("message");
        // One missing or non-string member rejects the whole body, so a code never appears without
        // its own message.
        if (e == value.end() || m == value.end() || !e->is_string() || !m->is_string()) return std::nullopt;
        out.error = e->get<std::string>();
        out.message = m->get<std::string>();
        auto i = value.find("issues");
        if (i != value.end()) issues = &*i;
    } else if (value.is_array()) {
        // By position: error, message, then optional issues. One element or four are refused.
        if (value.size() < 2 || value.size() > 3) return std::nullopt;
        if (!value[0].is_string() || !value[1].is_string()) return std::nullopt;
        out.error = value[0].get<std::string>();
        out.message = value[1].get<std::string>();
        if (value.size() == 3) issues = &value[2];
    } else {
        return std::nullopt;
    }
    // The pointer leads into the parsed document, which ends with this function, so the value is
    // copied out.
    if (issues && !issues->is_null()) out.issues = *issues;
    return out;
}

CommandError default_error_for_status(std::uint16_t status) {
    CommandError err;
    switch (status) {
        case 401: err = CommandError::of(errors::kUnauthorized); break;
        case 413: err = CommandError::of(errors::kTooLarge); break;
        case 429: err = CommandError::of(errors::kTooManyRequests); break;
        default: err = CommandError::of(errors::kServerError); break;
    }
    // The fixed kinds carry no status, so it is added here for each case.
    err.status = status;
    return err;
}

CommandError error_from_status_and_body(std::uint16_t status, std::optional<std::string_view> body) {
    if (body) {
        if (auto backend = decode_backend_error(*body)) {
            // Status 422 with error "x" and message "y" gives code "x", message "y" and status
            // 422.
            CommandError err{std::move(backend->error), std::move(backend->message), status, std::move(backend->issues)};
            return err;
        }
    }
    return default_error_for_status(status);
}

}  // namespace sormavine

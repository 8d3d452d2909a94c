/*
 * Builds the error value, turns it into the page's JSON, and prints it as text.
 */
#include "error/command_error.h"

namespace sormavine {

CommandError CommandError::make(std::string_view code, std::string_view message) {
    return CommandError{std::string(code), std::string(message), std::nullopt, std::nullopt};
}

nlohmann::ordered_json CommandError::serialize() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["code"] = code;
    out["message"] = message;
    if (status) out["status"] = *status;
    // The target is an ordered_json, so the stored value crosses over as text.
    if (issues) out["issues"] = nlohmann::ordered_json::parse(dump_json(*issues));
    return out;
}

std::string CommandError::describe() const {
    // Dumping as JSON quotes and escapes both strings; a status of 404 prints as Some(404), an
    // absent one as None.
    std::string out = "CommandError { code: " + dump_json(Json(code)) + ", message: " + dump_json(Json(message)) +
                      ", status: ";
    out += status ? "Some(" + std::to_string(*status) + ")" : std::string("None");
    out += ", issues: ";
    out += issues ? "Some(" + dump_json(*issues) + ")" : std::string("None");
    out += " }";
    return out;
}

}  // namespace sormavine

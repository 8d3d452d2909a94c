#pragma once
// What the account and clinical-record commands share: the service's JSON
// handed to the page as it came (keys in ascending order), and the paths
// that name one record by its id.
#include <string>
#include <string_view>

#include "commands/command.h"
#include "util/uuid.h"

namespace sormavine {

inline CommandOutcome relay(Result<Json> reply) { return to_outcome(std::move(reply)); }

// `base` followed by the id in lower-case hyphenated form, then `rest`.
inline std::string record_path(std::string_view base, const Uuid& id, std::string_view rest = "") {
    std::string path(base);
    path += id.to_string();
    path += rest;
    return path;
}

}  // namespace sormavine

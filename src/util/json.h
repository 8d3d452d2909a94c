#pragma once
// One way in for JSON that comes from outside the process (the page, the
// service, files): a depth limit and, where a format needs it, duplicate-key
// detection. Generic values are nlohmann::json, whose objects are std::map, so
// keys always come out in ascending byte order.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sormavine {

using Json = nlohmann::json;

struct JsonParseOptions {
    std::size_t max_depth = 128;
    // When false a repeated key inside one object fails the parse; when true
    // the last value wins (the generic rule for passed-through values).
    bool allow_duplicate_keys = true;
    // The objects that are decoded as records, where a repeated key fails the
    // parse even though allow_duplicate_keys is true: "" is the top-level
    // object, "user" its member `user`, "a/b" the member `b` of `a`. Objects
    // reached through an array are never listed.
    std::vector<std::string> record_paths;
};

// Parses a whole text (leading and trailing JSON whitespace allowed, nothing
// else after the value). Returns the reader's complaint on failure.
struct JsonParseResult {
    std::optional<Json> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

JsonParseResult parse_json(std::string_view text, const JsonParseOptions& options = {});

// Serialises without throwing; strings are guaranteed valid UTF-8 by parsing,
// anything else is replaced rather than aborting.
std::string dump_json(const Json& value);

// A short description of a value's type as the argument decoder reports it,
// e.g. `integer 3`, `string "x"`, `map`, `sequence`, `null`.
std::string describe_json_value(const Json& value);

// Strict accessors: no conversion between JSON types.
std::optional<std::int64_t> json_as_i64(const Json& value);
std::optional<std::uint64_t> json_as_u64(const Json& value);

}  // namespace sormavine

#pragma once
// The small part of the URL standard that the API client needs: absolute
// http(s) URLs, their origin, and relative paths resolved below a base.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/command_error.h"

namespace sormavine {

struct Url {
    std::string scheme;               // lower case
    std::string host;                 // lower case; an IPv6 address in brackets
    std::optional<std::uint16_t> port;  // absent when it is the scheme's default
    std::string path = "/";           // always begins with "/", percent-encoded
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    // scheme "://" host [":" port]
    std::string origin() const;
    std::string serialize() const;

    friend bool operator==(const Url&, const Url&) = default;
};

// An absolute http or https URL (any other scheme parses too, so that the
// caller can tell "not a URL" from "not https"). User information in the
// authority and non-ASCII host names are refused.
std::optional<Url> parse_absolute_url(std::string_view text);

// True for the hosts that may be reached over plain http.
bool is_loopback_host(std::string_view host);

// `relative` resolved against `base` (whose path ends with "/"); the result
// must stay below the base path on the same origin, else nullopt.
std::optional<Url> resolve_below(const Url& base, std::string_view relative);

// One path segment for a URL built from text that the page gave: every byte
// other than ASCII letters, digits and "-._~" is percent-encoded. An empty
// segment, "." and ".." would change which resource is addressed and are
// refused with invalid_request.
Result<std::string> path_segment(std::string_view text);

// application/x-www-form-urlencoded: "k=v&k2=v2" with "+" for spaces.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace sormavine

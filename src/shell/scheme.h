#pragma once
// Requests on a custom URI scheme, as the shell hands them to a handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sormavine {

struct SchemeRequest {
    std::string method;
    std::string uri;
    std::string path;
    std::string window_label;  // of the requesting web view; empty when unknown
    std::optional<std::string> origin;
};

struct SchemeResponse {
    std::uint16_t status = 200;
    std::string content_type;
    // Every header the page must see (fetch() sees only these), Content-Type
    // included.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, served in place of `body` without a copy; the shell keeps a
    // reference until WebKit has read it.
    std::shared_ptr<const std::vector<std::uint8_t>> shared_body;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

}  // namespace sormavine

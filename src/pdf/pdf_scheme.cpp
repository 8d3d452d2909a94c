/*
 * Answers a PDF request by checking who asks before looking at what is asked for. serve_pdf_scheme
 * refuses a wrong window, method or origin with 403, takes the handle from the URI's path and
 * fetches the shared bytes from the store. A malformed handle and a failed lookup give the same
 * 404. The functions here keep no state, and locking is left to the store.
 */
#include "pdf/pdf_scheme.h"

#include <algorithm>

namespace sormavine {

namespace {

constexpr std::string_view kMainWindow = "main";

// An accepted origin is echoed into a response header, so line breaks and other control characters
// must not pass. The cast keeps bytes from 0x80 up from comparing as negative where char is
// signed.
bool is_header_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

bool is_allowed_origin(std::string_view origin, const PdfSchemeRequest& request) {
    if (origin.empty() || !is_header_text(origin)) return false;
    if (origin == "null") return true;
    if (request.allow_dev_origin && origin == kDevServerOrigin) return true;
    return std::find(request.app_origins.begin(), request.app_origins.end(), origin) != request.app_origins.end();
}

// The path of an absolute or relative URI, without query and fragment.
std::string_view uri_path(std::string_view uri) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    auto colon = uri.find(':');
    if (colon != std::string_view::npos && uri.find('/') > colon) uri.remove_prefix(colon + 1);
    if (uri.starts_with("//")) {
        auto slash = uri.find('/', 2);
        uri = slash == std::string_view::npos ? std::string_view() : uri.substr(slash);
    }
    return uri;
}

std::optional<Uuid> handle_of(std::string_view uri) {
    std::string_view path = uri_path(uri);
    auto first = path.find_first_not_of('/');
    if (first == std::string_view::npos) return std::nullopt;
    auto last = path.find_last_not_of('/');
    // Slashes at both ends are dropped, so "/abc/" gives "abc"; a slash in the middle stays in the
    // text to be parsed.
    return Uuid::parse(path.substr(first, last - first + 1));
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

std::optional<std::string_view> PdfSchemeResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

PdfSchemeResponse plain_text_response(std::uint16_t status, std::string_view text) {
    PdfSchemeResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain"}, {"Cache-Control", "no-store"}};
    response.body = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    return response;
}

PdfSchemeResponse serve_pdf_scheme(const PdfStore& store, const PdfSchemeRequest& request) {
    if (request.window_label != kMainWindow || request.method != "GET") return plain_text_response(403, "forbidden");
    // A request without an Origin header passes; one whose header is present but empty does not.
    if (request.origin && !is_allowed_origin(*request.origin, request)) return plain_text_response(403, "forbidden");

    auto handle = handle_of(request.uri);
    if (!handle) return plain_text_response(404, "not found");
    // The store's lock is released here; the bytes are shared, never copied.
    auto bytes = store.get(*handle);
    // A broken store also ends here, with the same answer as an unknown handle.
    if (!bytes) return plain_text_response(404, "not found");

    PdfSchemeResponse response;
    response.status = 200;
    response.headers = {
        {"Content-Type", "application/pdf"},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
    };
    // Names the one origin checked above, and comes last so that Content-Type stays first.
    if (request.origin) response.headers.emplace_back("Access-Control-Allow-Origin", *request.origin);
    response.body = std::move(*bytes);
    return response;
}

}  // namespace sormavine

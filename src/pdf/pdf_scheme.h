#pragma once
// The local PDF scheme: answers one request of "sormavine-pdf" from the PDF
// store. Pure request-to-response: the web-view shell gathers the inputs on
// the main thread and applies the answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_config.h"
#include "pdf/pdf_store.h"

namespace sormavine {

inline constexpr const char* kPdfSchemeName = "sormavine-pdf";
// The page's development server; its origin is let in only by builds that
// load the page from it.
inline constexpr const char* kDevServerOrigin = "http://127.0.0.1:1420";
inline constexpr bool kDevServerBuild = SORMAVINE_DEV_SERVER != 0;

struct PdfSchemeRequest {
    // Label of the window whose web view made the request.
    std::string window_label;
    std::string method;
    std::string uri;
    // Value of the request's first Origin header, when it has one.
    std::optional<std::string> origin;
    // The origins under which the shell serves the page (its own scheme's
    // origin and the http form of it).
    std::vector<std::string> app_origins;
    bool allow_dev_origin = kDevServerBuild;
};

struct PdfSchemeResponse {
    std::uint16_t status = 0;
    // In the order they are to be sent; Content-Type is always the first.
    std::vector<std::pair<std::string, std::string>> headers;
    // Never null. A document's body is the stored buffer itself, shared, not
    // a copy: the page may fetch a 32 MiB PDF on the main thread.
    PdfBytes body;

    // The value of a header (names compared without regard to case).
    std::optional<std::string_view> header(std::string_view name) const;
};

// Answers every request exactly once; never fails.
PdfSchemeResponse serve_pdf_scheme(const PdfStore& store, const PdfSchemeRequest& request);

// A text reply (403 "forbidden", 404 "not found") that nobody may cache.
PdfSchemeResponse plain_text_response(std::uint16_t status, std::string_view text);

}  // namespace sormavine

#pragma once
// The page's files, packed into the executable Brotli-compressed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sormavine {

struct EmbeddedAsset {
    std::string_view path;  // begins with "/"
    std::span<const unsigned char> compressed;
};

// Generated at build time from the page's built files.
std::span<const EmbeddedAsset> embedded_asset_table();

// Finds the entry whose path equals `path` exactly and decompresses it.
std::optional<std::string> lookup_asset(std::string_view path, std::span<const EmbeddedAsset> table = embedded_asset_table());

struct ServedAsset {
    std::string path;  // the entry actually served
    std::string body;
    std::string content_type;
    bool is_page = false;  // an HTML page: carries the security policy
};

// P, then P + ".html", then P + "/index.html", then "/index.html".
std::optional<ServedAsset> serve_asset(std::string_view request_path,
                                       std::span<const EmbeddedAsset> table = embedded_asset_table());

std::string_view content_type_for(std::string_view path);

}  // namespace sormavine

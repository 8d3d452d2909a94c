/*
 * Answers a request path with a decompressed file from a table of Brotli-packed entries.
 * serve_asset tries a few spellings of the path in order, lookup_asset finds and unpacks the entry
 * for each, and the spelling that succeeds also decides the content type. Nothing is cached: each
 * lookup that finds its entry decompresses it anew.
 */
#include "shell/embedded_assets.h"

#include <brotli/decode.h>

#include <memory>

#include "util/c_ptr.h"

namespace sormavine {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<std::string> decompress(std::span<const unsigned char> data) {
    CPtr<BrotliDecoderState, BrotliDecoderDestroyInstance> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;
    std::string out;
    std::size_t available_in = data.size();
    const std::uint8_t* next_in = data.data();
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        std::size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        // The whole input is on offer from the first call and the decoder advances next_in itself,
        // so a request for more input means the stream was cut short.
        auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Appended before the result is examined, because the last piece of output can arrive
        // together with SUCCESS.
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // error, or a truncated stream
    }
}

}  // namespace

// An entry that fails to decompress gives nullopt just like a missing one, so serve_asset moves on
// to its next candidate.
std::optional<std::string> lookup_asset(std::string_view path, std::span<const EmbeddedAsset> table) {
    for (const auto& asset : table) {
        if (asset.path == path) return decompress(asset.compressed);
    }
    return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
    if (ends_with(path, ".html")) return "text/html; charset=utf-8";
    if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript; charset=utf-8";
    if (ends_with(path, ".css")) return "text/css; charset=utf-8";
    if (ends_with(path, ".svg")) return "image/svg+xml";
    if (ends_with(path, ".woff2")) return "font/woff2";
    if (ends_with(path, ".json")) return "application/json";
    if (ends_with(path, ".png")) return "image/png";
    return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(std::string_view request_path, std::span<const EmbeddedAsset> table) {
    std::string p(request_path);
    // "/about" tries "/about", "/about.html", "/about/index.html" and then the start page, so an
    // unknown path still gets "/index.html".
    const std::string candidates[] = {p, p + ".html", p + "/index.html", "/index.html"};
    for (const auto& candidate : candidates) {
        if (auto body = lookup_asset(candidate, table)) {
            ServedAsset served;
            served.path = candidate;
            served.body = std::move(*body);
            // Taken from the entry found, not the request: "/about" served from "/about.html" is
            // sent as HTML.
            served.content_type = std::string(content_type_for(candidate));
            served.is_page = ends_with(candidate, ".html");
            return served;
        }
    }
    return std::nullopt;
}

}  // namespace sormavine

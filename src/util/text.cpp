/*
 * Decodes UTF-8 one code point at a time to trim whitespace and check validity. The functions
 * share decode_at, which gives nothing for malformed bytes: validation then fails, while trimming
 * stops and leaves those bytes in place.
 */
#include "util/text.h"

#include <optional>

namespace sormavine {

namespace {

struct Decoded {
    char32_t cp;
    std::size_t length;
};

// Needs i < s.size(). The bytes E3 80 80 start with cp = 3, then give 0xC0 and finally 0x3000,
// with length 3.
std::optional<Decoded> decode_at(std::string_view s, std::size_t i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return Decoded{b0, 1};
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return std::nullopt;
    if (i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return Decoded{cp, len};
}

// Start of the last code point that ends at `end` (exclusive).
std::size_t previous_start(std::string_view s, std::size_t end) {
    // Needs end > 0. Steps back over at most three continuation bytes, as a sequence has at most
    // four.
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

bool is_unicode_whitespace(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto d = decode_at(text, begin);
        if (!d || !is_unicode_whitespace(d->cp)) break;
        begin += d->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = previous_start(text, end);
        auto d = decode_at(text, start);
        // The length must reach exactly to `end`; a space followed by a stray 0x80 decodes with
        // length 1, not 2, so nothing is cut.
        if (!d || start + d->length != end || !is_unicode_whitespace(d->cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_non_blank(std::string_view text) { return !trim_unicode_whitespace(text).empty(); }

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto d = decode_at(text, i);
        if (!d) return false;
        i += d->length;
    }
    return true;
}

}  // namespace sormavine

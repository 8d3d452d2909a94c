#pragma once
// Unicode text rules shared by the modules.
#include <string>
#include <string_view>

namespace sormavine {

// Removes Unicode White_Space code points from both ends of a UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

// Not empty once Unicode White_Space is removed from both ends.
bool is_non_blank(std::string_view text);

// Whether a code point has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t cp);

// Checks UTF-8 well-formedness (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace sormavine

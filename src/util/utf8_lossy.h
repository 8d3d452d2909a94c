#pragma once
// Byte strings from the system (file names) as UTF-8 text.
#include <string>
#include <string_view>

namespace sormavine {

// Valid UTF-8 is kept; each maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace sormavine

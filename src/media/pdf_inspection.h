#pragma once
// The checks a picked PDF must pass before it is staged.
#include <cstdint>
#include <span>

#include "error/command_error.h"

namespace sormavine::media {

inline constexpr std::uint32_t kMaxPdfPages = 10;

struct PdfInfo {
    std::uint32_t page_count = 0;
};

// Loads the document under the decompression budget; refuses one that does
// not load, is encrypted, or has no page or more than ten.
Result<PdfInfo> inspect_pdf(std::span<const std::uint8_t> bytes);

}  // namespace sormavine::media

#pragma once
// Loads a PDF from memory under a decompression budget and reads what the
// exam-file checks need: whether it is encrypted and how many pages its page
// tree holds. The reader prints nothing.
#include <cstdint>
#include <span>

namespace sormavine::media {

enum class PdfStatus { readable, unreadable, encrypted };

struct PdfStructure {
    PdfStatus status = PdfStatus::unreadable;
    // Pages of the page tree, counted up to `max_pages + 1` (more are not
    // looked at).
    std::uint32_t pages = 0;
};

inline constexpr std::uint64_t kPdfDecompressionBudget = 12582912;

PdfStructure read_pdf_structure(std::span<const std::uint8_t> bytes, std::uint32_t max_pages,
                                std::uint64_t budget = kPdfDecompressionBudget);

}  // namespace sormavine::media

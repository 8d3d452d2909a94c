#pragma once
// Loads a PDF from memory under a decompression budget and reads what the
// exam-file checks need: whether it is encrypted and how many pages its page
// tree holds. The reader prints nothing.
//
// This file and the PDF reader's other users in this folder are compiled as
// C++17: the reader's headers do not build as C++20 under clang 16, which the
// fuzz build uses.
#include <cstddef>
#include <cstdint>

namespace sormavine::media {

enum class PdfStatus { readable, unreadable, encrypted };

struct PdfStructure {
    PdfStatus status = PdfStatus::unreadable;
    // Pages of the page tree, counted up to `max_pages + 1` (more are not
    // looked at).
    std::uint32_t pages = 0;
};

inline constexpr std::uint64_t kPdfDecompressionBudget = 12582912;

PdfStructure read_pdf_structure(const std::uint8_t* data, std::size_t size, std::uint32_t max_pages,
                                std::uint64_t budget = kPdfDecompressionBudget);

}  // namespace sormavine::media

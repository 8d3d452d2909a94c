// Loads arbitrary bytes as a PDF under the decompression budget.
#include <cstddef>
#include <cstdint>

#include "media/pdf_structure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto pdf = sormavine::media::read_pdf_structure(data, size, 10);
    if (pdf.status == sormavine::media::PdfStatus::readable && pdf.pages > 11) __builtin_trap();
    return 0;
}

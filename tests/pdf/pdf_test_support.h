#pragma once
// Small PDF downloads for the store and scheme tests.
#include <string>
#include <string_view>

#include "pdf/pdf_download.h"

namespace sormavine::test {

inline PdfDownload pdf_download(std::string_view report_id, std::string_view text = "%PDF-1.7 test") {
    PdfDownload download;
    download.report_id = *Uuid::parse(report_id);
    download.bytes.assign(text.begin(), text.end());
    return download;
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace sormavine::test

#include "media/pdf_inspection.h"

#include <string>

#include "media/messages.h"
#include "media/pdf_structure.h"

namespace sormavine::media {

Result<PdfInfo> inspect_pdf(std::span<const std::uint8_t> bytes) {
    PdfStructure pdf = read_pdf_structure(bytes.data(), bytes.size(), kMaxPdfPages);
    switch (pdf.status) {
        case PdfStatus::unreadable: return fail(messages::kUnsupportedFile, messages::kPdfUnreadable);
        case PdfStatus::encrypted: return fail(messages::kUnsupportedFile, messages::kPdfEncrypted);
        case PdfStatus::readable: break;
    }
    if (pdf.pages < 1 || pdf.pages > kMaxPdfPages) {
        std::string message = std::string(messages::kPdfPageCountStart) + std::to_string(kMaxPdfPages) +
                              messages::kPdfPageCountEnd;
        return fail(messages::kInvalidFile, message);
    }
    return PdfInfo{pdf.pages};
}

}  // namespace sormavine::media

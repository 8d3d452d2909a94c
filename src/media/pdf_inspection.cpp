/*
 * Turns the outcome of `read_pdf_structure` into the page count or a user-facing error.
 */
#include "media/pdf_inspection.h"

#include "media/messages.h"
#include "media/pdf_structure.h"

namespace sormavine::media {

Result<PdfInfo> inspect_pdf(std::span<const std::uint8_t> bytes) {
    PdfStructure pdf = read_pdf_structure(bytes.data(), bytes.size(), kMaxPdfPages);
    switch (pdf.status) {
        case PdfStatus::unreadable: return fail(messages::kPdfUnreadable);
        case PdfStatus::encrypted: return fail(messages::kPdfEncrypted);
        case PdfStatus::readable: break;
    }
    // Counting stops at the first page over the limit, so a value of 11 means "more than ten" and
    // not the real total.
    if (pdf.pages < 1 || pdf.pages > kMaxPdfPages) {
        static_assert(kMaxPdfPages == 10, "the message names the page limit");
        return fail(messages::kPdfPageCount);
    }
    return PdfInfo{pdf.pages};
}

}  // namespace sormavine::media

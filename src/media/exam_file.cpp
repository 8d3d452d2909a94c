/*
 * Sends a picked file down one of two paths according to its first bytes. A PDF is inspected and
 * copied byte for byte under its picked name, while an image is re-encoded and gets a new name,
 * its sizes and an inline preview. Failures on either path come back as a message, never as a
 * partly filled result.
 */
#include "media/exam_file.h"

#include <algorithm>

#include "media/exam_image.h"
#include "media/file_names.h"
#include "media/jpeg_encoder.h"
#include "media/messages.h"
#include "media/pdf_inspection.h"
#include "util/base64.h"

namespace sormavine::media {

namespace {

constexpr std::string_view kPdfSignature = "%PDF-";

bool is_pdf(std::span<const std::uint8_t> bytes) {
    // The length test must come first, since std::equal would otherwise read past a shorter input.
    return bytes.size() >= kPdfSignature.size() &&
           std::equal(kPdfSignature.begin(), kPdfSignature.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

Result<PreparedExamFile> prepare_pdf(std::span<const std::uint8_t> bytes, std::string_view file_name) {
    // No test for empty input is needed here: the signature has already matched.
    if (bytes.size() > kMaxExamFileBytes) return fail(messages::kExamLimits);
    auto info = inspect_pdf(bytes);
    // The inspection's own error is passed on unchanged, so its reason reaches the caller.
    if (!info) return std::unexpected(info.error());
    PreparedExamFile out;
    out.kind = "pdf";
    out.bytes.assign(bytes.begin(), bytes.end());
    out.file_name = std::string(file_name);
    out.mime = "application/pdf";
    out.page_count = info->page_count;
    return out;
}

Result<PreparedExamFile> prepare_image(std::span<const std::uint8_t> bytes, std::string_view file_name) {
    // Empty input ends up here because it cannot match the PDF signature.
    if (bytes.empty() || bytes.size() > kMaxExamFileBytes) return fail(messages::kExamLimits);
    ExamImage image = prepare_exam_image(bytes);
    switch (image.status) {
        case ImageStatus::unsupported: return fail(messages::kUnsupportedImage);
        case ImageStatus::encode_failed: return fail(messages::kImageProcessing);
        case ImageStatus::ok: break;
    }
    PreparedExamFile out;
    out.kind = "image";
    out.bytes = std::move(image.jpeg);
    out.file_name = staged_file_name(file_name);
    out.mime = "image/jpeg";
    out.width = image.width;
    out.height = image.height;
    out.preview = data_url("image/jpeg", image.preview_jpeg);
    return out;
}

}  // namespace

Result<PreparedExamFile> prepare_exam_file(std::span<const std::uint8_t> bytes, std::string_view file_name) {
    return is_pdf(bytes) ? prepare_pdf(bytes, file_name) : prepare_image(bytes, file_name);
}

Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, int quality) {
    auto jpeg = encode_jpeg_image(image, quality);
    if (!jpeg) return fail(messages::kImageProcessing);
    return std::move(*jpeg);
}

}  // namespace sormavine::media

/*
 * Runs the whole image path: decode upright, shrink, encode, then shrink and encode again for the
 * preview. A 4000 x 3000 picture is stored at 2000 x 1500 and previewed at 720 x 540.
 */
#include "media/exam_image.h"

#include "media/area_scaler.h"
#include "media/image_decoder.h"
#include "media/jpeg_encoder.h"

namespace sormavine::media {

ExamImage prepare_exam_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    ExamImage out;
    std::optional<Image> decoded = decode_upright_image(bytes, limits);
    // The status still has its default here, unsupported.
    if (!decoded) return out;
    Image stored = fit_within(std::move(*decoded), kExamImageSide);
    auto jpeg = encode_jpeg_image(stored, kExamImageQuality);
    if (!jpeg) {
        out.status = ImageStatus::encode_failed;
        return out;
    }
    // The sizes must be read before stored is moved into the preview step.
    out.width = stored.width;
    out.height = stored.height;
    // The preview comes from the stored image, not from the decoded one.
    Image preview = fit_within(std::move(stored), kExamPreviewSide);
    auto preview_jpeg = encode_jpeg_image(preview, kExamPreviewQuality);
    if (!preview_jpeg) {
        out.status = ImageStatus::encode_failed;
        return out;
    }
    out.status = ImageStatus::ok;
    out.jpeg = std::move(*jpeg);
    out.preview_jpeg = std::move(*preview_jpeg);
    return out;
}

}  // namespace sormavine::media

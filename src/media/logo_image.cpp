/*
 * Turns the bytes of a picked logo into a finished JPEG or PNG in one pass: decode, shrink if
 * needed, encode, check the size. Each failure returns early with its status and with `bytes`
 * empty.
 */
#include "media/logo_image.h"

#include "media/area_scaler.h"
#include "media/box_scaler.h"
#include "media/image_decoder.h"
#include "media/jpeg_encoder.h"
#include "media/png_encoder.h"

namespace sormavine::media {

LogoImage prepare_logo_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    LogoImage out;
    DecodeLimits logo_limits = limits;
    // Keeps the full depth through the averaging; for a JPEG the reduction to 8 bits comes
    // afterwards, in `encode_jpeg_image`.
    logo_limits.keep_16bit = true;
    std::optional<Image> image = decode_upright_image(bytes, logo_limits);
    if (!image) return out;
    Size size = fit_size(image->width, image->height, kLogoSide);
    if (size.width != image->width || size.height != image->height) {
        image = box_average(*image, size.width, size.height);
    }
    out.png = image->has_alpha();
    auto encoded = out.png ? encode_png_image(*image) : encode_jpeg_image(*image, kLogoJpegQuality);
    if (!encoded) {
        out.status = LogoStatus::encode_failed;
        return out;
    }
    // The limit is inclusive: 2097152 bytes pass, one more does not.
    if (encoded->empty() || encoded->size() > kMaxLogoBytes) {
        out.status = LogoStatus::too_large;
        return out;
    }
    out.status = LogoStatus::ok;
    out.bytes = std::move(*encoded);
    out.width = image->width;
    out.height = image->height;
    return out;
}

}  // namespace sormavine::media

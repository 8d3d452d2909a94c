/*
 * Recognises the format, reads the recorded orientation from the file bytes, decodes with the
 * matching decoder and applies the orientation to the pixels.
 */
#include "media/image_decoder.h"

#include "media/exif_orientation.h"
#include "media/jpeg_decoder.h"
#include "media/orientation.h"
#include "media/png_decoder.h"
#include "media/webp_decoder.h"

namespace sormavine::media {

std::optional<Image> decode_upright_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    std::optional<ImageFormat> format = sniff_image_format(bytes);
    if (!format) return std::nullopt;
    // A missing or damaged orientation counts as 1, already upright, so bad metadata alone does
    // not refuse the picture.
    std::uint8_t orientation = read_exif_orientation(*format, bytes).value_or(1);
    std::optional<Image> image;
    switch (*format) {
        case ImageFormat::jpeg: image = decode_jpeg(bytes, limits); break;
        case ImageFormat::png: image = decode_png(bytes, limits); break;
        case ImageFormat::webp: image = decode_webp(bytes, limits); break;
    }
    if (!image) return std::nullopt;
    return apply_orientation(std::move(*image), orientation);
}

}  // namespace sormavine::media

#pragma once
// Decodes an accepted image format and turns it upright.
#include <cstdint>
#include <optional>
#include <span>

#include "media/decode_limits.h"
#include "media/image.h"
#include "media/image_format.h"

namespace sormavine::media {

// The format is guessed from the content alone; the EXIF orientation is read
// before any pixel is decoded and applied after. Empty for an unknown or
// refused format, a header beyond the limits, or a file that fails to decode.
std::optional<Image> decode_upright_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace sormavine::media

#pragma once
// PNG decoding with libpng, contained: libpng's errors end the decode instead
// of the process, and nothing is printed.
#include <cstdint>
#include <optional>
#include <span>

#include "media/decode_limits.h"
#include "media/image.h"

namespace sormavine::media {

// Palettes become RGB, low bit depths 8 bits, and a tRNS chunk an alpha
// channel; colours under transparent pixels are kept as stored. 16-bit
// samples stay 16-bit only when the limits ask for it.
std::optional<Image> decode_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace sormavine::media

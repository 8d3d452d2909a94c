#pragma once
// JPEG decoding with libjpeg-turbo, contained: libjpeg's errors end the
// decode instead of the process, and nothing is printed.
#include <cstdint>
#include <optional>
#include <span>

#include "media/decode_limits.h"
#include "media/image.h"

namespace sormavine::media {

// Progressive files with more scans than this are refused: each scan is a
// pass over the whole coefficient buffer.
inline constexpr int kMaxJpegScans = 100;

// Grey files give one channel, every other colour space three (CMYK and YCCK
// are converted to RGB).
std::optional<Image> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace sormavine::media

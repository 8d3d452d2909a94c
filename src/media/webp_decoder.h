#pragma once
// WebP decoding with libwebp (still images only).
#include <cstdint>
#include <optional>
#include <span>

#include "media/decode_limits.h"
#include "media/image.h"

namespace sormavine::media {

// RGBA when the file says it has alpha, RGB otherwise.
std::optional<Image> decode_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace sormavine::media

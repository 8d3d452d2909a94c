/*
 * Decides from header figures alone whether a decode fits the side and memory limits.
 */
#include "media/decode_limits.h"

namespace sormavine::media {

bool within_limits(const DecodeLimits& limits, std::uint64_t width, std::uint64_t height,
                   std::uint64_t bytes_per_pixel, std::uint64_t extra) {
    if (width == 0 || height == 0 || width > limits.max_width || height > limits.max_height) return false;
    // Both sides are bounded above, so the product cannot overflow.
    std::uint64_t pixels = width * height;
    // Dividing the limit avoids a product that could overflow.
    if (bytes_per_pixel != 0 && pixels > limits.max_bytes / bytes_per_pixel) return false;
    std::uint64_t total = pixels * bytes_per_pixel;
    // Checking extra first keeps the subtraction from wrapping below zero.
    return extra <= limits.max_bytes && total <= limits.max_bytes - extra;
}

}  // namespace sormavine::media

#pragma once
// Bounds that every decoder checks from the image's header, before it
// allocates the pixels.
#include <cstddef>
#include <cstdint>

namespace sormavine::media {

struct DecodeLimits {
    std::uint32_t max_width = 20000;
    std::uint32_t max_height = 20000;
    std::size_t max_bytes = 268435456;  // the decoder's allocations, pixels included
    bool keep_16bit = false;            // 16-bit PNG samples stay 16-bit instead of being reduced
};

// Whether an image of these sizes, with `bytes_per_pixel` in the output and
// `extra` bytes of the decoder's own buffers, stays within the limits.
bool within_limits(const DecodeLimits& limits, std::uint64_t width, std::uint64_t height,
                   std::uint64_t bytes_per_pixel, std::uint64_t extra = 0);

}  // namespace sormavine::media

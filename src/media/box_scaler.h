#pragma once
// The logo reduction: each output pixel is the integer average of a block of
// whole source pixels, the block bounds found in single precision.
#include <cstdint>

#include "media/image.h"

namespace sormavine::media {

// Scales to exactly `width` x `height` (neither larger than the image's).
Image box_average(const Image& image, std::uint32_t width, std::uint32_t height);

}  // namespace sormavine::media

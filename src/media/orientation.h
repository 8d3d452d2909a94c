#pragma once
// Turns a decoded image upright according to its EXIF orientation.
#include <cstdint>

#include "media/image.h"

namespace sormavine::media {

// 1 leaves the image as it is; 2 to 8 mirror and/or rotate it (5 to 8 swap
// width and height). Any other value is treated as 1.
Image apply_orientation(Image image, std::uint8_t orientation);

}  // namespace sormavine::media

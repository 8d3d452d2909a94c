#pragma once
// Conversions between sample depths.
#include <cstdint>
#include <vector>

#include "media/image.h"

namespace sormavine::media {

// 16-bit samples rounded to the nearest 8-bit value; 8-bit images unchanged.
Image to_8bit(Image image);

}  // namespace sormavine::media

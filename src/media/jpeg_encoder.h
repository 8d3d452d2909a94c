#pragma once
// Baseline JPEG encoding with libjpeg-turbo, contained like the decoder.
#include <cstdint>
#include <optional>
#include <vector>

#include "media/image.h"

namespace sormavine::media {

// A three-component colour JPEG at `quality` (1 to 100) from the pixels'
// colour: alpha is dropped, not blended; grey is written as colour; 16-bit
// samples are reduced to 8 bits. No metadata beyond the JFIF header.
std::optional<std::vector<std::uint8_t>> encode_jpeg_image(const Image& image, int quality);

}  // namespace sormavine::media

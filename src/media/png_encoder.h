#pragma once
// Lossless PNG encoding with libpng, contained like the decoder.
#include <cstdint>
#include <optional>
#include <vector>

#include "media/image.h"

namespace sormavine::media {

// A PNG of the image's own channels and sample depth (8 or 16 bits), with no
// ancillary chunk: no gamma, colour profile, text or EXIF.
std::optional<std::vector<std::uint8_t>> encode_png_image(const Image& image);

}  // namespace sormavine::media

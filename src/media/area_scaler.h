#pragma once
// Reduction by area averaging: each output pixel is the average of the source
// area it covers, partly covered source pixels weighted by the covered part.
// The weights are whole numbers (sizes measured in 1/out-size units), so the
// result is exact, rounded to nearest with halves away from zero.
#include <cstdint>

#include "media/image.h"

namespace sormavine::media {

// Scales to exactly `width` x `height` (neither larger than the image's);
// every channel, alpha included, is averaged alike.
Image area_average(const Image& image, std::uint32_t width, std::uint32_t height);

// The size that fits the image into a square box of `side` pixels keeping its
// aspect: the image's own size when it already fits, never enlarged.
struct Size {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const Size&, const Size&) = default;
};
Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t side);

// The image scaled down by area averaging to fit the box, or unchanged.
Image fit_within(Image image, std::uint32_t side);

}  // namespace sormavine::media

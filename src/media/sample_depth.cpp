/*
 * Narrows 16-bit samples to 8 bits.
 */
#include "media/sample_depth.h"

namespace sormavine::media {

Image to_8bit(Image image) {
    auto* wide = std::get_if<std::vector<std::uint16_t>>(&image.samples);
    if (wide == nullptr) return image;
    std::vector<std::uint8_t> narrow(wide->size());
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        // Adding half the divisor rounds to nearest: 128 gives 65407 / 65535 = 0, 129 gives 65662
        // / 65535 = 1.
        narrow[i] = static_cast<std::uint8_t>((std::uint32_t{(*wide)[i]} * 255 + 32767) / 65535);
    }
    image.samples = std::move(narrow);
    return image;
}

}  // namespace sormavine::media

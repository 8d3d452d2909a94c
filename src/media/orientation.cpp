/*
 * Rebuilds the pixel buffer so that the image reads upright. `apply_orientation` works out the new
 * dimensions and runs `transform` on whichever sample type the image holds.
 */
#include "media/orientation.h"

#include <algorithm>
#include <cstddef>

namespace sormavine::media {

namespace {

// Walks the output and looks up the source of each pixel, so every output pixel is written once.
// `in` must hold w * h * ch samples.
template <typename T>
std::vector<T> transform(const std::vector<T>& in, std::uint32_t w, std::uint32_t h, std::size_t ch,
                         std::uint8_t orientation, std::uint32_t out_w, std::uint32_t out_h) {
    std::vector<T> out(in.size());
    for (std::uint32_t y = 0; y < out_h; ++y) {
        T* dst = out.data() + static_cast<std::size_t>(y) * out_w * ch;
        for (std::uint32_t x = 0; x < out_w; ++x) {
            std::uint32_t sx = 0, sy = 0;
            // For orientation 6, a 3 by 2 image becomes 2 by 3, and output (0, 0) reads source (0,
            // 1): the bottom left corner moves to the top left, a clockwise quarter turn.
            switch (orientation) {
                case 2: sx = w - 1 - x; sy = y; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sx = x; sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;
                default: sx = x; sy = y; break;
            }
            const T* src = in.data() + (static_cast<std::size_t>(sy) * w + sx) * ch;
            std::copy_n(src, ch, dst + static_cast<std::size_t>(x) * ch);
        }
    }
    return out;
}

}  // namespace

Image apply_orientation(Image image, std::uint8_t orientation) {
    if (orientation < 2 || orientation > 8) return image;
    bool swaps = orientation >= 5;
    std::uint32_t out_w = swaps ? image.height : image.width;
    std::uint32_t out_h = swaps ? image.width : image.height;
    std::visit(
        [&](auto& samples) {
            samples = transform(samples, image.width, image.height, image.channels, orientation, out_w, out_h);
        },
        image.samples);
    // Updated only after the visit, since `transform` needs the source dimensions.
    image.width = out_w;
    image.height = out_h;
    return image;
}

}  // namespace sormavine::media

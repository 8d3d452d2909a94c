#pragma once
// A decoded raster: interleaved samples, rows top to bottom, no padding.
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace sormavine::media {

// 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 0;
    // 8-bit samples, or 16-bit ones kept from a 16-bit PNG.
    std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>> samples;

    bool has_alpha() const { return channels == 2 || channels == 4; }
    bool is_16bit() const { return std::holds_alternative<std::vector<std::uint16_t>>(samples); }
    std::size_t sample_count() const {
        return static_cast<std::size_t>(width) * height * channels;
    }
};

// Builds an image from its sizes and samples.
template <typename T>
Image make_image(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::vector<T> samples) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.samples = std::move(samples);
    return image;
}

// An image of `width` x `height` with the channels of `image`, whose samples
// `make(samples)` computes from the image's own (of either sample type).
template <typename F>
Image resampled(const Image& image, std::uint32_t width, std::uint32_t height, F make) {
    Image out;
    out.width = width;
    out.height = height;
    out.channels = image.channels;
    std::visit([&](const auto& samples) { out.samples = make(samples); }, image.samples);
    return out;
}

}  // namespace sormavine::media

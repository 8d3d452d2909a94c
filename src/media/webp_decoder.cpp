/*
 * Decodes a still WebP image in two steps: the header gives size and alpha, which are checked
 * against the limits, and only then is the sample vector allocated and filled by libwebp.
 */
#include "media/webp_decoder.h"

#include <webp/decode.h>

#include <vector>

namespace sormavine::media {

std::optional<Image> decode_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
    // Requiring positive dimensions keeps the casts to unsigned below from producing huge values.
    if (features.has_animation || features.width <= 0 || features.height <= 0) return std::nullopt;
    auto width = static_cast<std::uint32_t>(features.width);
    auto height = static_cast<std::uint32_t>(features.height);
    std::uint8_t channels = features.has_alpha ? 4 : 3;
    // The lossless decoder keeps the whole image as 32-bit pixels besides the
    // output; the lossy one keeps a full alpha plane when there is one.
    std::uint64_t pixels = std::uint64_t{width} * height;
    // Format 1 is lossy: 1000 x 1000 pixels add 1000000 bytes with alpha and none without. Other
    // formats count as lossless and add 4000000.
    std::uint64_t extra = features.format == 1 ? (features.has_alpha ? pixels : 0) : pixels * 4;
    if (!within_limits(limits, width, height, channels, extra)) return std::nullopt;

    std::vector<std::uint8_t> samples(static_cast<std::size_t>(pixels) * channels);
    int stride = static_cast<int>(width * channels);
    const std::uint8_t* done =
        channels == 4 ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), samples.data(), samples.size(), stride)
                      : WebPDecodeRGBInto(bytes.data(), bytes.size(), samples.data(), samples.size(), stride);
    if (done == nullptr) return std::nullopt;
    return make_image(width, height, channels, std::move(samples));
}

}  // namespace sormavine::media

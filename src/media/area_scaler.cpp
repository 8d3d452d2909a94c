/*
 * Resizes images by area averaging: each output sample is the mean of the source area it covers,
 * weighted by overlap and summed in whole numbers until one final rounded division. Weight tables
 * for both axes come first; then each output row adds up the source rows it covers, each already
 * resampled to the output width. `fit_within` takes its target from `fit_size` and scales only
 * when that differs from the image's size.
 */
#include "media/area_scaler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sormavine::media {

namespace {

// For each output index, the source indexes it covers and their weights. In
// units where a source pixel is `out` long and an output pixel `in` long,
// every overlap is a whole number and the weights of one output sum to `in`.
struct Taps {
    std::vector<std::uint32_t> first;   // first source index of each output
    std::vector<std::uint32_t> offset;  // into `weights`, one more entry than outputs
    std::vector<std::uint32_t> weights;
};

Taps make_taps(std::uint32_t in, std::uint32_t out) {
    Taps taps;
    taps.first.resize(out);
    taps.offset.resize(std::size_t{out} + 1);
    for (std::uint32_t o = 0; o < out; ++o) {
        // With `in` = 3 and `out` = 2, the outputs span 0 to 3 and 3 to 6, and the source pixels 0
        // to 2, 2 to 4 and 4 to 6. Output 0 gets weights 2 and 1 from index 0, output 1 gets 1 and
        // 2 from index 1.
        std::uint64_t lo = std::uint64_t{o} * in;
        std::uint64_t hi = lo + in;
        auto first = static_cast<std::uint32_t>(lo / out);
        taps.first[o] = first;
        taps.offset[o] = static_cast<std::uint32_t>(taps.weights.size());
        for (std::uint64_t i = first; i < in && i * out < hi; ++i) {
            std::uint64_t a = std::max(lo, i * out);
            std::uint64_t b = std::min(hi, (i + 1) * out);
            taps.weights.push_back(static_cast<std::uint32_t>(b - a));
        }
    }
    taps.offset[out] = static_cast<std::uint32_t>(taps.weights.size());
    return taps;
}

template <typename T>
std::vector<T> scale(const std::vector<T>& src, std::uint32_t in_w, std::uint32_t in_h, std::size_t ch,
                     std::uint32_t out_w, std::uint32_t out_h) {
    Taps tx = make_taps(in_w, out_w);
    Taps ty = make_taps(in_h, out_h);
    const std::size_t row_len = std::size_t{out_w} * ch;
    std::vector<T> out(row_len * out_h);
    std::vector<std::uint64_t> row(row_len);
    std::vector<std::uint64_t> acc(row_len);
    // The weights of one output sum to `in_w` across and `in_h` down, so their product turns the
    // accumulated sum into a mean.
    const std::uint64_t denom = std::uint64_t{in_w} * in_h;
    constexpr std::uint64_t kMax = std::numeric_limits<T>::max();

    for (std::uint32_t oy = 0; oy < out_h; ++oy) {
        std::fill(acc.begin(), acc.end(), 0);
        for (std::uint32_t k = ty.offset[oy]; k < ty.offset[oy + 1]; ++k) {
            std::uint32_t sy = ty.first[oy] + (k - ty.offset[oy]);
            std::uint64_t wy = ty.weights[k];
            const T* line = src.data() + std::size_t{sy} * in_w * ch;
            for (std::uint32_t ox = 0; ox < out_w; ++ox) {
                const std::uint32_t begin = tx.offset[ox], end = tx.offset[ox + 1];
                const T* p = line + std::size_t{tx.first[ox]} * ch;
                std::uint64_t sum[4] = {0, 0, 0, 0};
                for (std::uint32_t t = begin; t < end; ++t, p += ch) {
                    const std::uint64_t w = tx.weights[t];
                    for (std::size_t c = 0; c < ch; ++c) sum[c] += w * p[c];
                }
                std::copy_n(sum, ch, row.begin() + static_cast<std::ptrdiff_t>(ox * ch));
            }
            for (std::size_t i = 0; i < row_len; ++i) acc[i] += wy * row[i];
        }
        T* dst = out.data() + row_len * oy;
        for (std::size_t i = 0; i < row_len; ++i) {
            // Rounds to nearest with halves up; doubling avoids a fractional half. A sum of 5 over
            // a `denom` of 2 gives (10 + 2) / 4 = 3.
            std::uint64_t v = (2 * acc[i] + denom) / (2 * denom);
            dst[i] = static_cast<T>(std::min(v, kMax));
        }
    }
    return out;
}

}  // namespace

Image area_average(const Image& image, std::uint32_t width, std::uint32_t height) {
    // `scale` sums into a fixed array of four channels, so any other count yields an empty image
    // instead.
    if (image.channels < 1 || image.channels > 4) return Image{};
    return resampled(image, width, height, [&](const auto& samples) {
        return scale(samples, image.width, image.height, image.channels, width, height);
    });
}

Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t side) {
    if (width <= side && height <= side) return {width, height};
    double s = side;
    // The smaller ratio makes both sides fit: 4000 x 3000 with a `side` of 1000 gives 0.25, hence
    // 1000 x 750.
    double r = std::min(s / width, s / height);
    auto scaled = [r](std::uint32_t v) {
        double n = std::round(static_cast<double>(v) * r);  // halves away from zero
        // Keeps a thin image from vanishing: 5000 x 1 with a `side` of 1000 gives a height of 0.2,
        // which rounds to 0 and is raised to 1.
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(n));
    };
    return {scaled(width), scaled(height)};
}

Image fit_within(Image image, std::uint32_t side) {
    Size size = fit_size(image.width, image.height, side);
    if (size.width == image.width && size.height == image.height) return image;
    return area_average(image, size.width, size.height);
}

}  // namespace sormavine::media

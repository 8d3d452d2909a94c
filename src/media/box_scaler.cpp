/*
 * Shrinks an image by giving each output pixel the rounded mean of a rectangle of source pixels.
 * The column and row bounds are worked out once per axis, then the samples of each rectangle are
 * summed channel by channel, so alpha is averaged exactly like colour. One template serves both
 * 8-bit and 16-bit samples; the image's variant selects which.
 */
#include "media/box_scaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sormavine::media {

namespace {

// Half-open: begin is included and end is not, so end - begin is the number of source pixels
// taken.
struct Span {
    std::uint32_t begin;
    std::uint32_t end;
};

// Output index i takes the source indexes from ceil(i * r) up to, not
// including, ceil((i + 1) * r), limited to the image. A block never comes out
// empty: single-precision rounding could otherwise make the two bounds meet
// and leave nothing to average.
std::vector<Span> make_spans(std::uint32_t in, std::uint32_t out) {
    float r = static_cast<float>(in) / static_cast<float>(out);
    std::vector<Span> spans(out);
    for (std::uint32_t i = 0; i < out; ++i) {
        // With in = 5 and out = 2, r is 2.5: index 0 takes [0, 3) and index 1 takes [3, 5), so
        // neighbouring blocks may differ in size.
        float lo = std::ceil(static_cast<float>(i) * r);
        float hi = std::ceil(static_cast<float>(i + 1) * r);
        // Capping at in - 1 keeps begin a valid index even if the product rounds up; in must be at
        // least 1.
        auto begin = static_cast<std::uint32_t>(std::min(lo, static_cast<float>(in - 1)));
        auto end = static_cast<std::uint32_t>(std::clamp(hi, static_cast<float>(begin), static_cast<float>(in)));
        if (end <= begin) end = begin + 1;
        spans[i] = {begin, end};
    }
    return spans;
}

template <typename T>
std::vector<T> scale(const std::vector<T>& src, std::uint32_t in_w, std::uint32_t in_h, std::size_t ch,
                     std::uint32_t out_w, std::uint32_t out_h) {
    std::vector<Span> xs = make_spans(in_w, out_w);
    std::vector<Span> ys = make_spans(in_h, out_h);
    std::vector<T> out(std::size_t{out_w} * out_h * ch);
    // 64 bits are needed: a 257 x 257 block of full 16-bit samples already sums past 32 bits.
    std::vector<std::uint64_t> sum(ch);
    for (std::uint32_t oy = 0; oy < out_h; ++oy) {
        for (std::uint32_t ox = 0; ox < out_w; ++ox) {
            std::fill(sum.begin(), sum.end(), 0);
            for (std::uint32_t y = ys[oy].begin; y < ys[oy].end; ++y) {
                const T* p = src.data() + (std::size_t{y} * in_w + xs[ox].begin) * ch;
                for (std::uint32_t x = xs[ox].begin; x < xs[ox].end; ++x, p += ch) {
                    for (std::size_t c = 0; c < ch; ++c) sum[c] += p[c];
                }
            }
            std::uint64_t count =
                std::uint64_t{ys[oy].end - ys[oy].begin} * (xs[ox].end - xs[ox].begin);
            T* dst = out.data() + (std::size_t{oy} * out_w + ox) * ch;
            // Adding half the count rounds halves up: a sum of 10 over 4 pixels gives (10 + 2) / 4
            // = 3.
            for (std::size_t c = 0; c < ch; ++c) dst[c] = static_cast<T>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

}  // namespace

Image box_average(const Image& image, std::uint32_t width, std::uint32_t height) {
    return resampled(image, width, height, [&](const auto& samples) {
        return scale(samples, image.width, image.height, image.channels, width, height);
    });
}

}  // namespace sormavine::media

/*
 * Checks the size calculation and the two ways of shrinking an image against results worked out by
 * hand. area_average weighs a source pixel by the part of it that an output pixel covers, while
 * box_average gives whole pixels to one block or the other. The same row of 0, 90, 180 goes
 * through both to show the difference.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "media/area_scaler.h"
#include "media/box_scaler.h"

namespace sormavine::test {
namespace {

// Values run row by row, one per pixel.
media::Image grey(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> values) {
    return media::make_image(w, h, 1, std::move(values));
}

// Works for 8-bit images only; std::get throws for 16-bit samples, which those tests fetch
// themselves.
std::vector<std::uint8_t> samples(const media::Image& image) {
    return std::get<std::vector<std::uint8_t>>(image.samples);
}

TEST(FitSize, BoxesAndRounding) {
    struct Case {
        std::uint32_t w, h, side, out_w, out_h;
    };
    // The longer side comes down to the limit and the other follows in proportion, but smaller
    // images are not enlarged. A side never reaches zero: 20000 x 1 would scale to a height of 0.1
    // and is kept at 1.
    const Case cases[] = {
        {4000, 3000, 2000, 2000, 1500}, {2000, 1500, 720, 720, 540}, {1000, 500, 2000, 1000, 500},
        {1000, 500, 720, 720, 360},     {3000, 4000, 2000, 1500, 2000}, {1600, 400, 800, 800, 200},
        {801, 1, 800, 800, 1},          {3, 2000, 800, 1, 800},       {800, 800, 800, 800, 800},
        {20000, 1, 2000, 2000, 1},      {4000, 1001, 2000, 2000, 501},  // 500.5 rounds away from zero
        {600, 1000, 800, 480, 800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(media::fit_size(c.w, c.h, c.side), (media::Size{c.out_w, c.out_h})) << c.w << "x" << c.h;
    }
}

TEST(AreaAverage, WeighsPartlyCoveredPixels) {
    // Bilinear sampling at the output centres would give 23 and 158.
    EXPECT_EQ(samples(media::area_average(grey(3, 1, {0, 90, 180}), 2, 1)), (std::vector<std::uint8_t>{30, 150}));
    // 3 x 3 -> 2 x 2 with p(x, y) = 10x + 100y: (330 / 9) and (1650 / 9).
    std::vector<std::uint8_t> ramp;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) ramp.push_back(static_cast<std::uint8_t>(10 * x + 100 * y));
    // In ninths, the top left output weighs its four pixels 4, 2, 2, 1: 0 + 20 + 200 + 110 = 330.
    auto out = samples(media::area_average(grey(3, 3, ramp), 2, 2));
    EXPECT_EQ(out[0], 37);
    EXPECT_EQ(out[3], 183);
    // Halves round away from zero.
    EXPECT_EQ(samples(media::area_average(grey(2, 1, {0, 1}), 1, 1)), (std::vector<std::uint8_t>{1}));
}

TEST(AreaAverage, AveragesAlphaLikeAnyChannel) {
    auto rgba = media::make_image<std::uint8_t>(2, 1, 4, {255, 0, 0, 0, 0, 0, 255, 255});
    // Colour is not weighted by alpha: the fully transparent red pixel still gives half of its
    // 255, and 127.5 rounds to 128.
    EXPECT_EQ(samples(media::area_average(rgba, 1, 1)), (std::vector<std::uint8_t>{128, 0, 128, 128}));
}

TEST(AreaAverage, SixteenBitSamples) {
    auto wide = media::make_image<std::uint16_t>(3, 1, 1, {0, 9000, 18000});
    auto out = media::area_average(wide, 2, 1);
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(out.samples), (std::vector<std::uint16_t>{3000, 15000}));
}

TEST(FitWithin, KeepsImagesThatFitAndReducesOthers) {
    auto small = grey(5, 5, std::vector<std::uint8_t>(25, 7));
    // A side equal to the limit already fits.
    auto kept = media::fit_within(small, 5);
    EXPECT_EQ(kept.width, 5U);
    EXPECT_EQ(samples(kept), samples(small));
    // Each output pixel is the mean of a 2 x 2 block.
    auto reduced = media::fit_within(grey(4, 2, {0, 0, 100, 100, 0, 0, 100, 100}), 2);
    EXPECT_EQ(reduced.width, 2U);
    EXPECT_EQ(reduced.height, 1U);
    EXPECT_EQ(samples(reduced), (std::vector<std::uint8_t>{0, 100}));
}

TEST(BoxAverage, WholePixelBlocks) {
    // Columns [0, 2) and [2, 3): (90 + 1) / 2 and 180.
    EXPECT_EQ(samples(media::box_average(grey(3, 1, {0, 90, 180}), 2, 1)), (std::vector<std::uint8_t>{45, 180}));
    // r = 2.5: columns [0, 3) and [3, 5).
    EXPECT_EQ(samples(media::box_average(grey(5, 1, {10, 20, 30, 40, 50}), 2, 1)),
              (std::vector<std::uint8_t>{20, 45}));
    // 3 x 2000 -> 1 x 800: r = 3 across, 2.5 down; output row 1 takes rows [3, 5).
    std::vector<std::uint8_t> tall;
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3; ++x) tall.push_back(static_cast<std::uint8_t>((y * 7 + x * 50) % 256));
    auto out = samples(media::box_average(grey(3, 2000, tall), 1, 800));
    ASSERT_EQ(out.size(), 800U);
    // rows 3, 4 x columns 0..2: (21 + 71 + 121 + 28 + 78 + 128 + 3) / 6
    EXPECT_EQ(out[1], (21 + 71 + 121 + 28 + 78 + 128 + 3) / 6);
}

TEST(BoxAverage, SixteenBitAndAlpha) {
    auto wide = media::make_image<std::uint16_t>(2, 1, 2, {1000, 0, 2001, 65535});
    auto out = media::box_average(wide, 1, 1);
    // 1500.5 and 32767.5 both round up. The rounded sum for the second channel is 65536, so it
    // needs more than 16 bits.
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(out.samples), (std::vector<std::uint16_t>{1501, 32768}));
}

}  // namespace
}  // namespace sormavine::test

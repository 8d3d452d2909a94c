/*
 * Feeds generated JPEG, PNG and WebP files to decode_upright_image and checks orientation, sample
 * layout, limits and refusals. The orientation test draws two coloured cells on a plain ground,
 * stores them with each EXIF value and looks for them where an upright image should have them.
 * Other tests damage files or change their headers, so that a refusal can be traced to one cause.
 * Lossy formats are compared within a tolerance, lossless ones exactly.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>

#include "fixtures.h"
#include "media/image_decoder.h"
#include "media/jpeg_decoder.h"

namespace sormavine::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
// The three colours differ by far more than the largest tolerance, 30, in at least one channel, so
// compression noise cannot turn one into another.
constexpr Rgb kRed{230, 20, 20};
constexpr Rgb kGreen{20, 210, 40};
constexpr Rgb kBase{40, 40, 200};
// Sixteen pixels match the block that JPEG with halved chroma and lossy WebP code as a unit, so
// the edges of cells fall on block edges and colours do not mix inside a block.
constexpr std::uint32_t kCell = 16;

// Stored as 3 x 2 cells: red at the top-left cell, green at the top-right.
media::Image marked(std::uint8_t channels) {
    // The image is 48 x 32; unequal sides make a quarter turn show in the size as well as in the
    // marks.
    return make_pixels(3 * kCell, 2 * kCell, channels, [&](std::uint32_t x, std::uint32_t y) {
        std::uint32_t cx = x / kCell, cy = y / kCell;
        Rgb c = cy == 0 && cx == 0 ? kRed : cy == 0 && cx == 2 ? kGreen : kBase;
        return std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255};
    });
}

// Samples are interleaved row by row: in a 48-wide RGB image, pixel (8, 1) starts at (48 + 8) x 3
// = 168. The image must hold 8-bit samples and at least three channels, and the coordinates are
// not checked.
Rgb pixel(const media::Image& image, std::uint32_t x, std::uint32_t y) {
    const auto& s = std::get<std::vector<std::uint8_t>>(image.samples);
    std::size_t at = (std::size_t{y} * image.width + x) * image.channels;
    return {s[at], s[at + 1], s[at + 2]};
}

// The bytes promote to int before the subtraction, so a negative difference is kept and std::abs
// sees its true size.
bool near(Rgb a, Rgb b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Samples the middle of a cell, where lossy blur from the neighbours is weakest: cell (2, 0) is
// read at pixel (40, 8).
Rgb cell(const media::Image& image, std::uint32_t cx, std::uint32_t cy) {
    return pixel(image, cx * kCell + kCell / 2, cy * kCell + kCell / 2);
}

// Sizes and positions are counted in cells of the upright result. For orientation 6 the 3 x 2
// picture turns clockwise into 2 x 3, and a stored cell (x, y) lands at (1 - y, x): red goes from
// (0, 0) to (1, 0) and green from (2, 0) to (1, 2).
struct OrientationCase {
    std::uint8_t orientation;
    std::uint32_t cells_w, cells_h;
    std::uint32_t red_x, red_y, green_x, green_y;
};
// Worked out by hand from the EXIF definitions of the eight orientations.
constexpr OrientationCase kOrientations[] = {
    {1, 3, 2, 0, 0, 2, 0}, {2, 3, 2, 2, 0, 0, 0}, {3, 3, 2, 2, 1, 0, 1}, {4, 3, 2, 0, 1, 2, 1},
    {5, 2, 3, 0, 0, 0, 2}, {6, 2, 3, 1, 0, 1, 2}, {7, 2, 3, 1, 2, 1, 0}, {8, 2, 3, 0, 2, 0, 0},
};

TEST(Decode, EveryFormatTurnsUprightForEveryOrientation) {
    struct Format {
        const char* name;
        // Takes the EXIF block, so the same picture can be rebuilt in its container for each
        // orientation and byte order.
        std::function<Bytes(const Bytes&)> make;
        int tolerance;
    };
    const Format formats[] = {
        {"jpeg", [](const Bytes& t) { return with_jpeg_exif(jpeg_file(marked(3)), t); }, 30},
        {"png", [](const Bytes& t) { return png_of(marked(3), t); }, 0},
        {"png rgba", [](const Bytes& t) { return png_of(marked(4), t); }, 0},
        {"webp lossless", [](const Bytes& t) { return webp_file(marked(4), true, t); }, 0},
        {"webp lossy", [](const Bytes& t) { return webp_file(marked(3), false, t); }, 30},
    };
    for (const Format& f : formats) {
        for (const OrientationCase& c : kOrientations) {
            for (bool big : {false, true}) {
                auto image = media::decode_upright_image(f.make(exif_tiff(c.orientation, big)), {});
                ASSERT_TRUE(image) << f.name << " " << int(c.orientation);
                // The sizes are asserted before the cells are read, because pixel() would index
                // outside the samples of an image that is too small.
                ASSERT_EQ(image->width, c.cells_w * kCell) << f.name << " " << int(c.orientation);
                ASSERT_EQ(image->height, c.cells_h * kCell) << f.name << " " << int(c.orientation);
                EXPECT_TRUE(near(cell(*image, c.red_x, c.red_y), kRed, f.tolerance)) << f.name << " " << int(c.orientation);
                EXPECT_TRUE(near(cell(*image, c.green_x, c.green_y), kGreen, f.tolerance))
                    << f.name << " " << int(c.orientation);
            }
        }
    }
}

TEST(Decode, PngColourTypes) {
    struct Case {
        const char* name;
        PngSpec spec;
        bool keep_16bit;
        std::uint8_t channels;
        bool wide;
        std::vector<std::uint16_t> first_pixel;
    };
    // In the 1-bit case the top bit of 0x80 is the first pixel, and 1 widens to 255. The grey tRNS
    // value is two bytes, high byte first, so {0, 7} makes samples equal to 7 transparent. In the
    // palette cases index 1 comes first and picks the second entry. Reducing 16 bits to 8 turns
    // 0x8080 into 128.
    const Case cases[] = {
        {"grey", {.width = 2, .height = 1, .color_type = 0, .samples = {7, 9}}, false, 1, false, {7}},
        {"grey 1-bit", {.width = 2, .height = 1, .color_type = 0, .bit_depth = 1, .samples = {0x80}}, false, 1, false, {255}},
        {"grey with tRNS", {.width = 2, .height = 1, .color_type = 0, .samples = {7, 9}, .trns = {0, 7}}, false, 2, false, {7, 0}},
        {"grey alpha", {.width = 1, .height = 1, .color_type = 4, .samples = {50, 128}}, false, 2, false, {50, 128}},
        {"palette", {.width = 2, .height = 1, .color_type = 3, .samples = {1, 0}, .palette = {1, 2, 3, 200, 100, 50}}, false, 3, false, {200, 100, 50}},
        {"palette with tRNS keeps the colour of a transparent entry",
         {.width = 2, .height = 1, .color_type = 3, .samples = {1, 0}, .palette = {1, 2, 3, 200, 100, 50}, .trns = {255, 0}},
         false, 4, false, {200, 100, 50, 0}},
        {"16-bit rgb reduced", {.width = 1, .height = 1, .color_type = 2, .bit_depth = 16, .samples = {0xFF, 0xFF, 0x80, 0x80, 0, 0}}, false, 3, false, {255, 128, 0}},
        {"16-bit rgba kept", {.width = 1, .height = 1, .color_type = 6, .bit_depth = 16, .samples = {0x12, 0x34, 0, 1, 0xFF, 0xFF, 0x80, 0}}, true, 4, true, {0x1234, 1, 0xFFFF, 0x8000}},
    };
    for (const Case& c : cases) {
        media::DecodeLimits limits;
        limits.keep_16bit = c.keep_16bit;
        auto image = media::decode_upright_image(png_file(c.spec), limits);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->channels, c.channels) << c.name;
        EXPECT_EQ(image->is_16bit(), c.wide) << c.name;
        std::vector<std::uint16_t> first;
        // Copies the first pixel into 16-bit values whichever sample type the variant holds, so
        // one comparison serves both depths.
        std::visit([&](const auto& s) { first.assign(s.begin(), s.begin() + c.channels); }, image->samples);
        EXPECT_EQ(first, c.first_pixel) << c.name;
    }
}

TEST(Decode, JpegColourSpaces) {
    auto grey = media::decode_upright_image(
        jpeg_file(make_pixels(16, 16, 1, [](auto, auto) { return std::array<std::uint8_t, 1>{90}; })), {});
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->channels, 1);
    // JPEG rounding may shift a flat grey slightly, hence the margin of 2.
    EXPECT_NEAR(std::get<std::vector<std::uint8_t>>(grey->samples)[0], 90, 2);

    // Adobe CMYK is stored inverted: pure magenta + yellow ink is red.
    auto cmyk = media::decode_upright_image(
        jpeg_file(make_pixels(16, 16, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{255, 0, 0, 255}; }),
                  {.cmyk = true}),
        {});
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->channels, 3);
    // The stored values 255, 0, 0, 255 mean no cyan, full magenta, full yellow and no black, which
    // leaves only red light.
    EXPECT_TRUE(near(pixel(*cmyk, 8, 8), {255, 0, 0}, 8));

    auto progressive = media::decode_upright_image(jpeg_file(marked(3), {.progressive = true}), {});
    ASSERT_TRUE(progressive);
    EXPECT_TRUE(near(cell(*progressive, 0, 0), kRed, 30));
}

TEST(Decode, ProgressiveScanCountIsCapped) {
    // The fixture writes one DC scan and then an equal number of AC scans for each of three
    // components: 1 + 3 x 21 = 64 here and 1 + 3 x 63 = 190 below.
    Bytes within = jpeg_file(marked(3), {.scans = 1 + 3 * 21});
    Bytes beyond = jpeg_file(marked(3), {.scans = 1 + 3 * 63});
    EXPECT_TRUE(media::decode_upright_image(within, {}));
    EXPECT_FALSE(media::decode_upright_image(beyond, {}));
    // Stops the build if the cap leaves the range 64 to 189, where the two files would no longer
    // lie on either side of it.
    static_assert(1 + 3 * 21 <= media::kMaxJpegScans && 1 + 3 * 63 > media::kMaxJpegScans);
}

TEST(Decode, TruncatedAndDamagedFilesFail) {
    const Bytes files[] = {jpeg_file(marked(3)), png_of(marked(3)), webp_file(marked(3), false),
                           webp_file(marked(4), true), jpeg_file(marked(3), {.progressive = true})};
    for (const Bytes& file : files) {
        // The whole file must decode first; otherwise the refusals below would prove nothing about
        // the cut.
        ASSERT_TRUE(media::decode_upright_image(file, {}));
        // The two fractions scale with the file, while 20 and 3 bytes leave little more than the
        // start of a header.
        for (std::size_t keep : {file.size() / 2, file.size() * 3 / 4, std::size_t{20}, std::size_t{3}}) {
            EXPECT_FALSE(media::decode_upright_image(Bytes(file.begin(), file.begin() + static_cast<long>(keep)), {}))
                << "kept " << keep << " of " << file.size();
        }
    }
}

TEST(Decode, HeadersBeyondTheLimitsFailBeforeDecoding) {
    auto start = std::chrono::steady_clock::now();
    Bytes small = jpeg_file(marked(3));
    // One pixel past the side limit, first in width and then in height. The scan data stays that
    // of the small picture.
    EXPECT_FALSE(media::decode_upright_image(with_jpeg_size(small, 20001, 16), {}));
    EXPECT_FALSE(media::decode_upright_image(with_jpeg_size(small, 16, 20001), {}));
    // 20,000 x 20,000 RGB would be 1.2 GB of pixels.
    EXPECT_FALSE(media::decode_upright_image(with_jpeg_size(small, 20000, 20000), {}));
    // Each side is allowed on its own, so the refusal must come from the total size. A progressive
    // file matters separately because its coefficients have to be held for the whole picture.
    EXPECT_FALSE(media::decode_upright_image(with_jpeg_size(jpeg_file(marked(3), {.progressive = true}), 20000, 20000), {}));
    EXPECT_FALSE(media::decode_upright_image(png_file({.width = 20000, .height = 20000, .color_type = 6, .header_only = true}), {}));
    EXPECT_FALSE(media::decode_upright_image(png_file({.width = 20001, .height = 1, .color_type = 0}), {}));
    // A generous bound that still catches a decoder which works through the declared pixels before
    // refusing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    media::DecodeLimits tight;
    // 48 x 32 x 3 is 4608 bytes of pixels, so this budget is one byte short at 4607.
    tight.max_bytes = 3 * kCell * 2 * kCell * 3 - 1;
    EXPECT_FALSE(media::decode_upright_image(png_of(marked(3)), tight));
    // Restores the missing byte and adds room for one pointer for each of the 32 rows, giving 4608
    // + 256 = 4864 where pointers take eight bytes.
    tight.max_bytes += 1 + 2 * kCell * sizeof(void*);
    EXPECT_TRUE(media::decode_upright_image(png_of(marked(3)), tight));
}

TEST(Decode, WidthLimitIsInclusive) {
    // A single row keeps the file small while the width reaches the limit. JPEG itself can hold
    // 20001, so the encoder does not fail first.
    auto row = [](std::uint32_t w) {
        return jpeg_file(make_pixels(w, 1, 3, [](auto, auto) { return Rgb{1, 2, 3}; }));
    };
    auto at_limit = media::decode_upright_image(row(20000), {});
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->width, 20000U);
    EXPECT_FALSE(media::decode_upright_image(row(20001), {}));
}

TEST(Decode, OtherFormatsAreRefused) {
    // The explicit lengths keep the zero bytes embedded in a header. The HEIC literal is split
    // after \x18 because the f that follows would be read as another hex digit. The WAVE entry
    // shares the RIFF container with WebP, so the first four bytes are not enough to tell them
    // apart.
    const std::string headers[] = {
        "GIF89a\x01\x00\x01\x00\x00\x00\x00;",
        "BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00",
        std::string("II*\0\x08\0\0\0", 8),
        std::string("MM\0*\0\0\0\x08", 8),
        std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24),
        "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
        std::string("RIFF\x10\0\0\0WAVEfmt ", 16),
    };
    for (const std::string& h : headers) EXPECT_FALSE(media::decode_upright_image(to_bytes(h), {})) << h;
}

}  // namespace
}  // namespace sormavine::test

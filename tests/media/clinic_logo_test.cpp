/*
 * Runs prepare_clinic_logo on files built in memory and checks the size, format, samples or error
 * that come back. The tables pair each input file with its expected result, so a new case is one
 * more row. Output is examined through the fixtures' JPEG marker reader or by decoding the PNG
 * again, and refusals are compared with the error constants below.
 */
#include "media/clinic_logo.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "media/png_decoder.h"

namespace sormavine::test {
namespace {

using media::prepare_clinic_logo;

const CommandError kInvalid = CommandError::make("invalid_file", "Não foi possível preparar essa logomarca.");
const CommandError kUnsupported =
    CommandError::make("unsupported_file", "Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança.");
const CommandError kTooLarge =
    CommandError::make("logo_too_large", "A logomarca preparada excede 2 MB. Escolha uma imagem mais simples.");

// The fourth value, 128, makes four-channel images half transparent, so their alpha cannot be
// mistaken for an opaque one.
media::Image flat(std::uint32_t w, std::uint32_t h, std::uint8_t channels) {
    return make_pixels(w, h, channels, [](auto, auto) { return std::array<std::uint8_t, 4>{90, 160, 30, 128}; });
}

TEST(ClinicLogo, SizesAfterOrientationAndFit) {
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t width, height;
    };
    // The longer side is brought down to 800 and the other follows: 1600 x 400 halves to 800 x
    // 200. 3 x 2000 shrinks by 0.4, and 1.2 becomes 1. Orientation 6 applies before the fit, so
    // 1000 x 600 turns into 600 x 1000 and then shrinks by 0.8 to 480 x 800. Smaller images are
    // not enlarged.
    const Case cases[] = {
        {"1600 x 400 jpeg", jpeg_file(flat(1600, 400, 3)), 800, 200},
        {"801 x 1", png_of(flat(801, 1, 3)), 800, 1},
        {"3 x 2000", png_of(flat(3, 2000, 3)), 1, 800},
        {"800 x 800 kept", png_of(flat(800, 800, 3)), 800, 800},
        {"quarter turn of 1000 x 600", with_jpeg_exif(jpeg_file(flat(1000, 600, 3)), exif_tiff(6, true)), 480, 800},
        {"small kept", webp_file(flat(120, 40, 3), false), 120, 40},
    };
    for (const Case& c : cases) {
        auto logo = prepare_clinic_logo(c.file);
        ASSERT_TRUE(logo) << c.name;
        EXPECT_EQ(logo->width, c.width) << c.name;
        EXPECT_EQ(logo->height, c.height) << c.name;
    }
}

TEST(ClinicLogo, OutputFollowsTheAlphaChannel) {
    struct Case {
        const char* name;
        Bytes file;
        const char* file_name;
        const char* mime;
    };
    PngSpec grey{.width = 4, .height = 4, .color_type = 0, .samples = Bytes(16, 77)};
    // Two pixels of four 16-bit channels need 2 x 4 x 2 = 16 sample bytes.
    PngSpec wide_rgba{.width = 2, .height = 1, .color_type = 6, .bit_depth = 16, .samples = Bytes(16, 0x40)};
    const Case cases[] = {
        {"opaque rgb png named jpg", png_of(flat(30, 20, 3)), "logo.jpg", "image/jpeg"},
        {"rgba png", png_of(flat(30, 20, 4)), "logo.png", "image/png"},
        {"webp with alpha", webp_file(flat(30, 20, 4), true), "logo.png", "image/png"},
        {"grey png", png_file(grey), "logo.jpg", "image/jpeg"},
        {"16-bit rgba png", png_file(wide_rgba), "logo.png", "image/png"},
    };
    for (const Case& c : cases) {
        auto logo = prepare_clinic_logo(c.file);
        ASSERT_TRUE(logo) << c.name;
        EXPECT_EQ(logo->file_name, c.file_name) << c.name;
        EXPECT_EQ(logo->mime, c.mime) << c.name;
        if (logo->mime == std::string("image/jpeg")) {
            // Even the grey source must come out with three components, and an APP1 segment would
            // mean that metadata had been carried over.
            JpegInfo info = jpeg_info(logo->bytes);
            EXPECT_EQ(info.components, 3) << c.name;
            EXPECT_FALSE(info.has_app1) << c.name;
        }
    }
}

TEST(ClinicLogo, SixteenBitAlphaStaysSixteenBitAndTransparent) {
    // PNG stores 16-bit samples high byte first, so these bytes read as 0x1234, 1, 0xFFFF and
    // alpha 0. With a single pixel, the turn added below cannot reorder the samples.
    PngSpec spec{.width = 1, .height = 1, .color_type = 6, .bit_depth = 16, .samples = {0x12, 0x34, 0, 1, 0xFF, 0xFF, 0, 0}};
    Bytes rotated = png_file([&] {
        PngSpec s = spec;
        s.exif = exif_tiff(8, false);
        return s;
    }());
    auto logo = prepare_clinic_logo(rotated);
    ASSERT_TRUE(logo);
    media::DecodeLimits limits;
    // The std::get below needs 16-bit samples, and throws if the decoder returns 8-bit ones.
    limits.keep_16bit = true;
    auto back = media::decode_png(logo->bytes, limits);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(back->samples),
              (std::vector<std::uint16_t>{0x1234, 1, 0xFFFF, 0}));
    // No chunk but the essential ones: the pixels are already upright.
    std::string text(logo->bytes.begin(), logo->bytes.end());
    // Chunk names stand uncompressed in a PNG, so a plain text search of the bytes finds them.
    for (const char* chunk : {"eXIf", "iCCP", "gAMA", "sRGB", "tEXt"}) EXPECT_EQ(text.find(chunk), std::string::npos);
}

TEST(ClinicLogo, Refusals) {
    Bytes png = png_of(flat(10, 10, 3));
    Bytes exact = png;
    // Zeros after the end of the PNG bring it to exactly the limit, which must still pass; one
    // byte more is refused.
    exact.resize(media::kMaxLogoFileBytes, 0);
    EXPECT_TRUE(prepare_clinic_logo(exact));
    Bytes over = exact;
    over.push_back(0);

    // Noise hardly compresses, so the 800 x 800 x 4 = 2,560,000 sample bytes stay above the limit.
    // The image already fits the box, so no scaling smooths it, and the fixed seed repeats the
    // same sequence on each run.
    std::mt19937 random(7);
    auto noise = make_pixels(800, 800, 4, [&](auto, auto) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                           static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    });
    struct Case {
        const char* name;
        Bytes file;
        CommandError error;
    };
    // The 40-byte cut keeps the signature (8 bytes) and IHDR (25) and ends inside the header of
    // the next chunk. The 20001-wide file has a valid header but hardly any data behind it.
    const Case cases[] = {
        {"empty", {}, kInvalid},
        {"over 20 MiB", over, kInvalid},
        {"gif named png", to_bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00;"), kUnsupported},
        {"svg", to_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>"), kUnsupported},
        {"truncated png", Bytes(png.begin(), png.begin() + 40), kUnsupported},
        {"20001 x 10", png_file({.width = 20001, .height = 10, .color_type = 2, .header_only = true}), kUnsupported},
        {"detailed 800 x 800 png", png_of(noise), kTooLarge},
    };
    for (const Case& c : cases) {
        auto logo = prepare_clinic_logo(c.file);
        ASSERT_FALSE(logo) << c.name;
        EXPECT_EQ(logo.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace sormavine::test

#include "seeds.h"

#include <array>

#include "media/fixtures.h"

namespace sormavine::fuzz {

using test::Bytes;

std::vector<std::tuple<std::string, std::string, std::vector<std::uint8_t>>> seed_files() {
    auto rgb = test::make_pixels(13, 7, 3, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 31), 90};
    });
    auto rgba = test::make_pixels(9, 5, 4, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 25), 40, static_cast<std::uint8_t>(y * 50),
                                           static_cast<std::uint8_t>(x * 28)};
    });
    auto cmyk = test::make_pixels(8, 8, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{255, 0, 30, 200}; });
    test::PngSpec palette{.width = 4, .height = 2, .color_type = 3, .bit_depth = 4, .samples = {0x01, 0x10, 0x11, 0x00},
                          .palette = {1, 2, 3, 200, 100, 50}, .trns = {255, 0}};
    test::PngSpec wide{.width = 2, .height = 2, .color_type = 6, .bit_depth = 16, .samples = Bytes(32, 0x5A)};

    std::vector<std::tuple<std::string, std::string, Bytes>> seeds = {
        {"exif", "jpeg", test::with_jpeg_exif(test::jpeg_file(rgb), test::exif_tiff(6, false))},
        {"exif", "png", test::png_of(rgb, test::exif_tiff(3, true))},
        {"exif", "webp", test::webp_file(rgb, true, test::exif_tiff(8, false))},
        {"exif", "tiff", test::exif_tiff(5, true)},
        {"image", "jpeg-exif", test::with_jpeg_exif(test::jpeg_file(rgb), test::exif_tiff(6, false))},
        {"image", "jpeg-progressive", test::jpeg_file(rgb, {.quality = 60, .progressive = true})},
        {"image", "jpeg-cmyk", test::jpeg_file(cmyk, {.cmyk = true})},
        {"image", "png-rgba", test::png_of(rgba, test::exif_tiff(7, true))},
        {"image", "png-palette", test::png_file(palette)},
        {"image", "png-16", test::png_file(wide)},
        {"image", "webp-lossy", test::webp_file(rgb, false, test::exif_tiff(2, false))},
        {"image", "webp-lossless", test::webp_file(rgba, true)},
    };
    auto pdf = [](const std::string& s) { return test::to_bytes(s); };
    seeds.emplace_back("pdf", "simple", pdf(test::simple_pdf(2)));
    seeds.emplace_back("pdf", "object-streams", pdf(test::pdf_with_object_streams(3)));
    seeds.emplace_back("pdf", "object-stream", pdf(test::object_stream_pdf(64)));
    seeds.emplace_back("pdf", "encrypted", pdf(test::encrypted_pdf(1, "", "dono")));
    return seeds;
}

}  // namespace sormavine::fuzz

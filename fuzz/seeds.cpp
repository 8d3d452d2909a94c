/*
 * Builds in memory the starting inputs of the fuzz targets: Exif blocks, images, PDFs and
 * compressed streams. The images and PDFs come from the test fixtures. The compressed streams are
 * encoded here from one shared block of predictor rows, then put behind six parameter bytes whose
 * row size has to agree with that block. seed_files gathers everything under the folder of the
 * target it is meant for.
 */
#include "seeds.h"

#include <zlib.h>

#include <array>

#include "media/fixtures.h"

namespace sormavine::fuzz {

using test::Bytes;

namespace {

// The decoders' header: filter, predictor, colours, depth, columns, early change.
Bytes decoder_input(std::uint8_t filter, std::uint8_t predictor, const Bytes& stream) {
    // These values make a row of 3 * 8 * 8 = 192 bits, or 24 bytes, the row size predicted_rows
    // writes; a change to one has to be carried over to the other.
    Bytes out = {filter, predictor, 2, 3, 7, 1};  // 3 colours, 8 bits, 8 columns
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// Rows of the PNG "Up" predictor: a filter byte before each 24-byte row.
Bytes predicted_rows() {
    Bytes rows;
    for (int row = 0; row < 6; ++row) {
        rows.push_back(row == 0 ? 0 : 2);
        // Row 0 holds plain values, 0 to 161 in steps of 7. Later rows hold only the difference 3
        // from the row above, so byte i of row 5 decodes to i * 7 + 15. Six rows of 25 bytes give
        // 150 bytes.
        for (int i = 0; i < 24; ++i) rows.push_back(static_cast<std::uint8_t>(row == 0 ? i * 7 : 3));
    }
    return rows;
}

Bytes flate(const Bytes& plain) {
    // compressBound gives the worst case, so the output fits; compress2 then overwrites length
    // with the size really used, and the buffer is cut to it.
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(length);
    compress2(out.data(), &length, plain.data(), static_cast<uLong>(plain.size()), 9);
    out.resize(length);
    return out;
}

// 9-bit codes only, most significant bit first: a clear code, each byte as a
// literal, the end code.
Bytes lzw_literals(const Bytes& plain) {
    Bytes out;
    std::uint32_t bits = 0;
    unsigned count = 0;
    auto put = [&](unsigned code) {
        // At most 7 bits are waiting when a code arrives, so 7 + 9 = 16 bits still fit. Bits
        // already written stay above them and are dropped by the cast to a byte.
        bits = (bits << 9) | code;
        count += 9;
        while (count >= 8) {
            out.push_back(static_cast<std::uint8_t>(bits >> (count - 8)));
            count -= 8;
        }
    };
    // After the clear code new table entries start at 258. The first literal adds none, so 200
    // literals fill entries up to 456, which 9 bits can still name.
    put(256);
    // Few enough that the table never grows past 9-bit codes.
    for (std::size_t i = 0; i < plain.size() && i < 200; ++i) put(plain[i]);
    put(257);
    // Leftover bits move to the top of a last byte padded with zeros. The 150 bytes of
    // predicted_rows make 152 codes, 1368 bits or exactly 171 bytes, so nothing is left over for
    // them.
    if (count > 0) out.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
    return out;
}

// A literal run, a repeated run and the end-of-data byte.
Bytes run_length(const Bytes& plain) {
    // The length byte stores the count less one, so the input needs at least one byte. 127
    // announces 128 literals, the longest run; of 150 input bytes the last 22 are left out.
    Bytes out = {static_cast<std::uint8_t>(plain.size() > 128 ? 127 : plain.size() - 1)};
    out.insert(out.end(), plain.begin(), plain.begin() + (plain.size() > 128 ? 128 : plain.size()));
    // A length byte above 128 repeats the next byte 257 minus that value times: 217 here gives 40
    // copies of 0x55.
    out.push_back(static_cast<std::uint8_t>(257 - 40));
    out.push_back(0x55);
    out.push_back(128);
    return out;
}

void add_decoder_seeds(std::vector<std::tuple<std::string, std::string, Bytes>>& seeds) {
    const Bytes plain = predicted_rows();
    seeds.emplace_back("decoders", "flate", decoder_input(0, 0, flate(plain)));
    seeds.emplace_back("decoders", "flate-png-up", decoder_input(0, 4, flate(plain)));
    seeds.emplace_back("decoders", "lzw", decoder_input(1, 0, lzw_literals(plain)));
    seeds.emplace_back("decoders", "lzw-tiff", decoder_input(1, 1, lzw_literals(plain)));
    seeds.emplace_back("decoders", "runlength", decoder_input(2, 0, run_length(plain)));
    seeds.emplace_back("decoders", "runlength-png", decoder_input(2, 7, run_length(plain)));
}

}  // namespace

std::vector<std::tuple<std::string, std::string, std::vector<std::uint8_t>>> seed_files() {
    // The factors keep each channel within a byte: x * 19 reaches 228 and y * 31 reaches 186, so
    // the gradients never wrap.
    auto rgb = test::make_pixels(13, 7, 3, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 31), 90};
    });
    auto rgba = test::make_pixels(9, 5, 4, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 25), 40, static_cast<std::uint8_t>(y * 50),
                                           static_cast<std::uint8_t>(x * 28)};
    });
    auto cmyk = test::make_pixels(8, 8, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{255, 0, 30, 200}; });
    // Four 4-bit pixels fill 2 bytes, so the samples are the index rows 0 1 1 0 and 1 1 0 0, all
    // inside the two-entry palette. Entry 1 is fully transparent.
    test::PngSpec palette{.width = 4, .height = 2, .color_type = 3, .bit_depth = 4, .samples = {0x01, 0x10, 0x11, 0x00},
                          .palette = {1, 2, 3, 200, 100, 50}, .trns = {255, 0}};
    // 2 * 2 pixels of four 16-bit channels need the 32 sample bytes.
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
    add_decoder_seeds(seeds);
    return seeds;
}

}  // namespace sormavine::fuzz

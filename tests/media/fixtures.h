#pragma once
// Image and PDF files made on the fly for the media tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/image.h"

namespace sormavine::test {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit image whose pixel (x, y) is colour(x, y) (channels samples).
template <typename F>
media::Image make_pixels(std::uint32_t w, std::uint32_t h, std::uint8_t channels, F colour) {
    std::vector<std::uint8_t> s(std::size_t{w} * h * channels);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto px = colour(x, y);
            for (std::uint8_t c = 0; c < channels; ++c) s[(std::size_t{y} * w + x) * channels + c] = px[c];
        }
    return media::make_image(w, h, channels, std::move(s));
}

// The whole content of a file kept with the tests (empty when unreadable).
Bytes read_bytes(const std::string& path);

// A TIFF-structured EXIF block whose first IFD holds only the orientation.
Bytes exif_tiff(std::uint16_t orientation, bool big_endian, std::uint16_t type = 3);

// --- PNG, written chunk by chunk -------------------------------------------
struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int color_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bit_depth = 8;
    Bytes samples;       // packed rows in PNG order (big-endian 16-bit), no filter bytes
    Bytes palette;       // PLTE content
    Bytes trns;          // tRNS content
    std::optional<Bytes> exif;  // eXIf content, placed before IDAT
    bool header_only = false;   // IDAT holds a few bytes whatever the size
};
Bytes png_file(const PngSpec& spec);
// An 8-bit PNG of the image (1 to 4 channels).
Bytes png_of(const media::Image& image, std::optional<Bytes> exif = std::nullopt);

// --- JPEG ----------------------------------------------------------------------
struct JpegSpec {
    int quality = 95;
    bool progressive = false;
    int scans = 0;          // > 0: a progressive script of this many scans (at least 4)
    bool cmyk = false;      // 4-component input, Adobe (inverted) convention
    bool grey = false;
};
// image: 1 (grey), 3 (RGB) or 4 (CMYK, when spec.cmyk) channels.
Bytes jpeg_file(const media::Image& image, const JpegSpec& spec = {});
// The JPEG with an APP1 "Exif" segment right after SOI.
Bytes with_jpeg_exif(const Bytes& jpeg, const Bytes& tiff);
// The JPEG with its frame header claiming another size.
Bytes with_jpeg_size(Bytes jpeg, std::uint16_t width, std::uint16_t height);

// --- WebP ----------------------------------------------------------------------
// RGB or RGBA (lossless when asked), in the extended form with an EXIF chunk
// when one is given.
Bytes webp_file(const media::Image& image, bool lossless, std::optional<Bytes> exif = std::nullopt);

// --- decoding the outputs ------------------------------------------------------
struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    bool has_app1 = false;
};
JpegInfo jpeg_info(const Bytes& jpeg);

// --- PDF -----------------------------------------------------------------------
// A PDF whose objects are numbered from 1 in order, with a classic xref table
// and the given trailer entries (besides /Size).
std::string pdf_from_objects(const std::vector<std::string>& objects, const std::string& trailer_entries);
// A flat PDF of `pages` pages with a truthful /Count.
std::string simple_pdf(int pages);
// Written by the PDF library with object streams and a compressed
// cross-reference stream.
std::string pdf_with_object_streams(int pages);
// The PDF rewritten with R6 encryption.
std::string encrypted_pdf(int pages, const std::string& user_password, const std::string& owner_password);
// One page whose catalogue, page tree and page sit in a Flate object stream
// padded with `padding` spaces, behind a cross-reference stream.
std::string object_stream_pdf(std::size_t padding);

Bytes to_bytes(const std::string& s);
Bytes deflate(const Bytes& data, int level = 9);

}  // namespace sormavine::test

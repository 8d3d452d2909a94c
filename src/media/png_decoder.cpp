/*
 * Turns PNG bytes into an Image through libpng, whose errors arrive as long jumps. decode_png
 * creates the libpng structs, read_header parses everything before the pixels and sets up the
 * conversions, the resulting size is checked against the limits, and only then is the sample
 * buffer allocated and filled by read_pixels. PngReader is shared by these steps and by the read
 * callback, which advances its offset. A failure at one of these steps gives an empty optional,
 * and the CPtr releases the structs.
 */
#include "media/png_decoder.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "util/c_ptr.h"

namespace sormavine::media {

namespace {

// Everything libpng touches lives in this plain struct; setjmp is called only
// in the small functions below, which keep no object with a destructor alive.
struct PngReader {
    png_structp png;
    png_infop info;
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    int bit_depth;
    std::size_t row_bytes;
};

// libpng's error callback must not return. The jump lands in the setjmp armed last, in read_header
// or read_pixels, which then returns 0.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    // offset never exceeds size, so this subtraction cannot wrap, while offset + length could.
    // With size 100 and offset 90, a request for 11 bytes is refused.
    if (length > r->size - r->offset) png_error(png, "truncated");
    std::memcpy(out, r->data + r->offset, length);
    r->offset += length;
}

// Chunks whose content is never used: skipping them spares their
// decompression.
constexpr png_byte kIgnoredChunks[] = {'i', 'C', 'C', 'P', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0',
                                       't', 'E', 'X', 't', '\0', 's', 'P', 'L', 'T', '\0', 'e', 'X', 'I', 'f', '\0'};

int read_header(PngReader* r, bool keep_16bit, png_uint_32 max_width, png_uint_32 max_height) {
    // Each function that reads through libpng arms its own setjmp, because jumping into a frame
    // that has already returned is undefined.
    if (setjmp(png_jmpbuf(r->png)) != 0) return 0;
    png_set_user_limits(r->png, max_width, max_height);
    png_set_chunk_malloc_max(r->png, 8U << 20);
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each entry is a four-letter name and a zero byte, so 30 / 5 gives six chunks.
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, sizeof kIgnoredChunks / 5);
    png_set_read_fn(r->png, r, read_from_memory);
    png_read_info(r->png, r->info);

    int color_type = png_get_color_type(r->png, r->info);
    int depth = png_get_bit_depth(r->png, r->info);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
    if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
    // A palette image with tRNS ends up with four channels here: RGB from the palette and alpha
    // from the chunk.
    if (png_get_valid(r->png, r->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r->png);
    if (depth == 16) {
        if (keep_16bit) {
            png_set_swap(r->png);  // to host order (little-endian machines)
        } else {
            // Scales with rounding instead of dropping the low byte: 255 becomes 1, not 0.
            png_set_scale_16(r->png);
        }
    }
    png_set_interlace_handling(r->png);
    // Makes the getters below describe the converted rows instead of the stored ones, so it must
    // follow every png_set call above.
    png_read_update_info(r->png, r->info);

    r->width = png_get_image_width(r->png, r->info);
    r->height = png_get_image_height(r->png, r->info);
    r->channels = png_get_channels(r->png, r->info);
    r->bit_depth = png_get_bit_depth(r->png, r->info);
    r->row_bytes = png_get_rowbytes(r->png, r->info);
    return 1;
}

int read_pixels(PngReader* r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r->png)) != 0) return 0;
    png_read_image(r->png, rows);
    return 1;
}

void release_reader(PngReader* r) {
    png_destroy_read_struct(&r->png, r->info != nullptr ? &r->info : nullptr, nullptr);
    delete r;
}

}  // namespace

std::optional<Image> decode_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    // png_set_swap is applied without looking at the byte order, so a big-endian build must not
    // compile.
    static_assert(std::endian::native == std::endian::little);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return std::nullopt;
    CPtr<PngReader, release_reader> reader(new PngReader{});
    reader->png = png;
    reader->info = png_create_info_struct(png);
    if (reader->info == nullptr) return std::nullopt;
    reader->data = bytes.data();
    reader->size = bytes.size();
    if (!read_header(reader.get(), limits.keep_16bit, limits.max_width, limits.max_height)) return std::nullopt;

    const PngReader& r = *reader;
    if (r.channels < 1 || r.channels > 4 || (r.bit_depth != 8 && r.bit_depth != 16)) return std::nullopt;
    std::uint64_t sample_bytes = static_cast<std::uint64_t>(r.bit_depth / 8);
    std::uint64_t pixel_bytes = sample_bytes * static_cast<std::uint64_t>(r.channels);
    // The row pointer table counts towards the limits too: 10000 rows at 8 bytes each add 80000
    // bytes.
    std::uint64_t row_pointers = std::uint64_t{r.height} * sizeof(png_bytep);
    if (!within_limits(limits, r.width, r.height, pixel_bytes, row_pointers)) return std::nullopt;
    // The buffer is sized from width and channels but the rows step by row_bytes; if the two
    // differed, libpng could write past the end.
    if (r.row_bytes != std::size_t{r.width} * pixel_bytes) return std::nullopt;

    std::size_t count = std::size_t{r.width} * r.height * static_cast<std::size_t>(r.channels);
    auto channels = static_cast<std::uint8_t>(r.channels);
    // The row table and the samples live outside read_pixels, so a jump there skips no destructor.
    auto decode_into = [&](auto& samples) -> bool {
        std::vector<png_bytep> rows(r.height);
        auto* base = reinterpret_cast<png_bytep>(samples.data());
        for (png_uint_32 y = 0; y < r.height; ++y) rows[y] = base + static_cast<std::size_t>(y) * r.row_bytes;
        return read_pixels(reader.get(), rows.data()) != 0;
    };
    if (r.bit_depth == 16) {
        std::vector<std::uint16_t> samples(count);
        if (!decode_into(samples)) return std::nullopt;
        return make_image(r.width, r.height, channels, std::move(samples));
    }
    std::vector<std::uint8_t> samples(count);
    if (!decode_into(samples)) return std::nullopt;
    return make_image(r.width, r.height, channels, std::move(samples));
}

}  // namespace sormavine::media

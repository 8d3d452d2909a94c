/*
 * Encodes an Image as PNG into a memory buffer that grows on demand. encode_png_image checks the
 * samples against the dimensions, builds one pointer per row and passes them to write_png, which
 * drives libpng; the output comes back piece by piece through write_to_memory. PngWriter carries
 * the libpng structs and the buffer between these steps. The result is copied out before
 * release_writer frees them.
 */
#include "media/png_encoder.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "util/c_ptr.h"

namespace sormavine::media {

namespace {

// Plain state for libpng, the output grown with realloc; setjmp only in
// `write_png`, which keeps no object with a destructor alive.
struct PngWriter {
    png_structp png;
    png_infop info;
    unsigned char* out;
    std::size_t size;
    std::size_t capacity;
};

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (length > w->capacity - w->size) {
        std::size_t wanted = w->size + length;
        // Doubling keeps the number of reallocations small: a full 65536-byte buffer that must
        // take 10 more bytes grows to 131072.
        std::size_t capacity = w->capacity == 0 ? 65536 : w->capacity;
        while (capacity < wanted) capacity *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(w->out, capacity));
        // A failed realloc leaves the old block allocated and w->out still points to it, so
        // release_writer can free it after the jump.
        if (grown == nullptr) png_error(png, "out of memory");
        w->out = grown;
        w->capacity = capacity;
    }
    std::memcpy(w->out + w->size, data, length);
    w->size += length;
}

void flush_nothing(png_structp) {}

int write_png(PngWriter* w, png_bytepp rows, png_uint_32 width, png_uint_32 height, int color_type, int depth) {
    if (setjmp(png_jmpbuf(w->png)) != 0) return 0;
    png_set_write_fn(w->png, w, write_to_memory, flush_nothing);
    png_set_IHDR(w->png, w->info, width, height, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    // Has to follow png_write_info, which sets the bit depth that png_set_swap looks at. PNG
    // stores 16-bit samples high byte first.
    if (depth == 16) png_set_swap(w->png);  // samples are in host (little-endian) order
    png_write_image(w->png, rows);
    png_write_end(w->png, nullptr);
    return 1;
}

void release_writer(PngWriter* w) {
    png_destroy_write_struct(&w->png, w->info != nullptr ? &w->info : nullptr);
    std::free(w->out);
    delete w;
}

// The default case stands for four channels, since encode_png_image has already refused counts
// outside 1 to 4.
int color_type_of(std::uint8_t channels) {
    switch (channels) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3: return PNG_COLOR_TYPE_RGB;
        default: return PNG_COLOR_TYPE_RGBA;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png_image(const Image& image) {
    static_assert(std::endian::native == std::endian::little);
    if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4) return std::nullopt;
    int depth = image.is_16bit() ? 16 : 8;
    const auto* base = std::visit(
        [](const auto& samples) { return reinterpret_cast<const unsigned char*>(samples.data()); }, image.samples);
    std::size_t count = std::visit([](const auto& samples) { return samples.size(); }, image.samples);
    // libpng reads whole rows without knowing the vector's size, so a mismatch is refused before
    // any row pointer is built.
    if (count != image.sample_count()) return std::nullopt;
    // In bytes: a 16-bit RGB row 10 pixels wide takes 10 * 3 * 2 = 60.
    std::size_t stride = std::size_t{image.width} * image.channels * static_cast<std::size_t>(depth / 8);
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(base + stride * y);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return std::nullopt;
    CPtr<PngWriter, release_writer> writer(new PngWriter{});
    writer->png = png;
    writer->info = png_create_info_struct(png);
    if (writer->info == nullptr) return std::nullopt;
    if (!write_png(writer.get(), rows.data(), image.width, image.height, color_type_of(image.channels), depth)) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(writer->out, writer->out + writer->size);
}

}  // namespace sormavine::media

/*
 * Encodes an image of one to four channels as an in-memory JPEG. `encode_jpeg_image` checks the
 * image, brings its samples to 8 bits and to three or four channels, then passes a bare pointer to
 * `write_jpeg`, which makes the libjpeg calls in their required order. The library's state sits in
 * a heap-allocated `JpegWriter`, outside the frame that a libjpeg error jumps back into, and the
 * finished bytes are copied out of it at the end.
 */
#include "media/jpeg_encoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

#include <memory>

#include "media/sample_depth.h"

#include "util/c_ptr.h"

namespace sormavine::media {

namespace {

// Plain state for libjpeg; setjmp only in `write_jpeg`, which keeps no object
// with a destructor alive.
struct JpegWriter {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    // Set once `jpeg_create_compress` has returned, so `release_writer` does not destroy a struct
    // that was never set up.
    bool created;
    unsigned char* out;
    unsigned long out_size;
};

// libjpeg does not allow `error_exit` to return; the jump lands at the `setjmp` in `write_jpeg`,
// which then returns 0.
[[noreturn]] void on_error(j_common_ptr cinfo) {
    std::longjmp(static_cast<JpegWriter*>(cinfo->client_data)->jump, 1);
}
void silent_message(j_common_ptr, int) {}
void silent_output(j_common_ptr) {}

// `pixels` holds rows of `channels` (3 or 4) samples; a fourth is ignored.
int write_jpeg(JpegWriter* w, const unsigned char* pixels, unsigned width, unsigned height, int channels,
               int quality) {
    // Must come before the first libjpeg call, as any of them may end in `on_error`.
    if (setjmp(w->jump) != 0) return 0;
    w->cinfo.err = jpeg_std_error(&w->err);
    w->err.error_exit = on_error;
    w->err.emit_message = silent_message;
    w->err.output_message = silent_output;
    // Set before `jpeg_create_compress`, which can already fail and keeps this field and `err`
    // when it clears the struct.
    w->cinfo.client_data = w;
    jpeg_create_compress(&w->cinfo);
    w->created = true;
    jpeg_mem_dest(&w->cinfo, &w->out, &w->out_size);
    w->cinfo.image_width = width;
    w->cinfo.image_height = height;
    w->cinfo.input_components = channels;
    w->cinfo.in_color_space = channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&w->cinfo);
    jpeg_set_quality(&w->cinfo, quality, TRUE);
    jpeg_start_compress(&w->cinfo, TRUE);
    std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // `jpeg_write_scanlines` advances `next_scanline`, which both ends the loop and picks the row:
    // at width 100 and 3 channels, row 2 starts at byte 600.
    while (w->cinfo.next_scanline < w->cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels + stride * w->cinfo.next_scanline);
        jpeg_write_scanlines(&w->cinfo, &row, 1);
    }
    jpeg_finish_compress(&w->cinfo);
    return 1;
}

// libjpeg allocates the output with malloc and leaves it to the caller, hence `std::free` and not
// `delete`.
void release_writer(JpegWriter* w) {
    if (w->created) jpeg_destroy_compress(&w->cinfo);
    std::free(w->out);
    delete w;
}

// Grey (with or without alpha) spread over three colour samples.
std::vector<std::uint8_t> grey_to_rgb(const std::vector<std::uint8_t>& grey, std::size_t channels) {
    std::vector<std::uint8_t> rgb(grey.size() / channels * 3);
    // Takes the first sample of each pixel and skips alpha: 10, 255, 20, 255 with two channels
    // becomes 10, 10, 10, 20, 20, 20.
    for (std::size_t i = 0, o = 0; i < grey.size(); i += channels, o += 3) rgb[o] = rgb[o + 1] = rgb[o + 2] = grey[i];
    return rgb;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg_image(const Image& image, int quality) {
    if (image.width == 0 || image.height == 0 || image.width > JPEG_MAX_DIMENSION ||
        image.height > JPEG_MAX_DIMENSION || quality < 1 || quality > 100 || image.channels < 1 ||
        image.channels > 4) {
        return std::nullopt;
    }
    const Image* source = &image;
    Image narrowed;
    if (image.is_16bit()) {
        narrowed = to_8bit(image);
        source = &narrowed;
    }
    const auto& samples = std::get<std::vector<std::uint8_t>>(source->samples);
    // `write_jpeg` computes row addresses from the dimensions alone, so the buffer has to match
    // them exactly.
    if (samples.size() != source->sample_count()) return std::nullopt;
    // Declared outside the branch because `pixels` may point into it until encoding is done.
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* pixels = samples.data();
    int channels = source->channels;
    if (channels <= 2) {
        rgb = grey_to_rgb(samples, static_cast<std::size_t>(channels));
        pixels = rgb.data();
        channels = 3;
    }
    CPtr<JpegWriter, release_writer> writer(new JpegWriter{});
    if (!write_jpeg(writer.get(), pixels, image.width, image.height, channels, quality)) return std::nullopt;
    return std::vector<std::uint8_t>(writer->out, writer->out + writer->out_size);
}

}  // namespace sormavine::media

#include "media/jpeg_decoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <memory>
#include <vector>

#include "util/c_ptr.h"

namespace sormavine::media {

namespace {

// Everything libjpeg touches lives in this plain struct, so that a longjmp out
// of libjpeg never skips a C++ destructor: setjmp is called only in the small
// functions below, which keep no object with a destructor alive.
struct JpegReader {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool created;
    int out_channels;
    bool cmyk;
    bool adobe_inverted;
    bool multiple_scans;
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* reader = static_cast<JpegReader*>(cinfo->client_data);
    std::longjmp(reader->jump, 1);
}

// Warnings are silent; a file that ends early is refused rather than padded
// with grey.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
}

void silent_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) on_error(cinfo);
}

int read_header(JpegReader* r, const unsigned char* data, unsigned long size, unsigned long max_memory) {
    if (setjmp(r->jump) != 0) return 0;
    r->cinfo.err = jpeg_std_error(&r->err);
    r->err.error_exit = on_error;
    r->err.emit_message = on_message;
    r->err.output_message = silent_output;
    r->cinfo.client_data = r;
    jpeg_create_decompress(&r->cinfo);
    r->created = true;
    // Virtual arrays above this size would need a backing store, which this
    // build of libjpeg does not have: it fails instead of allocating more.
    r->cinfo.mem->max_memory_to_use = static_cast<long>(max_memory);
    r->progress.progress_monitor = on_progress;
    r->cinfo.progress = &r->progress;
    jpeg_mem_src(&r->cinfo, data, size);
    if (jpeg_read_header(&r->cinfo, TRUE) != JPEG_HEADER_OK) return 0;
    r->multiple_scans = jpeg_has_multiple_scans(&r->cinfo) != 0;
    switch (r->cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            r->cinfo.out_color_space = JCS_GRAYSCALE;
            r->out_channels = 1;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            r->cinfo.out_color_space = JCS_CMYK;
            r->out_channels = 3;
            r->cmyk = true;
            r->adobe_inverted = r->cinfo.saw_Adobe_marker != 0;
            break;
        default:
            r->cinfo.out_color_space = JCS_RGB;
            r->out_channels = 3;
            break;
    }
    return 1;
}

// Adobe writes CMYK inverted (0 is full ink); others write it plainly.
void cmyk_row_to_rgb(const unsigned char* in, unsigned char* out, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x) {
        unsigned c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[3 * x] = static_cast<unsigned char>((c * k + 127) / 255);
        out[3 * x + 1] = static_cast<unsigned char>((m * k + 127) / 255);
        out[3 * x + 2] = static_cast<unsigned char>((y * k + 127) / 255);
    }
}

// `cmyk_row` holds one row of four samples per pixel when the file is CMYK.
int read_pixels(JpegReader* r, unsigned char* out, unsigned char* cmyk_row) {
    if (setjmp(r->jump) != 0) return 0;
    jpeg_start_decompress(&r->cinfo);
    std::size_t stride = static_cast<std::size_t>(r->cinfo.output_width) * r->out_channels;
    while (r->cinfo.output_scanline < r->cinfo.output_height) {
        unsigned char* dst = out + stride * r->cinfo.output_scanline;
        JSAMPROW row = r->cmyk ? cmyk_row : dst;
        if (jpeg_read_scanlines(&r->cinfo, &row, 1) != 1) return 0;
        if (r->cmyk) cmyk_row_to_rgb(cmyk_row, dst, r->cinfo.output_width, r->adobe_inverted);
    }
    jpeg_finish_decompress(&r->cinfo);
    return 1;
}

void release_reader(JpegReader* r) {
    if (r->created) jpeg_destroy_decompress(&r->cinfo);
    delete r;
}

// The whole-image coefficient buffer that a progressive or multi-scan file
// needs: one 128-byte block per 8 x 8 samples of each component.
std::uint64_t coefficient_bytes(const JpegReader& r) {
    const jpeg_decompress_struct& c = r.cinfo;
    if (!r.multiple_scans) return 0;
    std::uint64_t total = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        std::uint64_t bw = (std::uint64_t{c.image_width} * comp.h_samp_factor + 8ULL * c.max_h_samp_factor - 1) /
                           (8ULL * c.max_h_samp_factor);
        std::uint64_t bh = (std::uint64_t{c.image_height} * comp.v_samp_factor + 8ULL * c.max_v_samp_factor - 1) /
                           (8ULL * c.max_v_samp_factor);
        // Rounded up to whole MCUs.
        total += (bw + comp.h_samp_factor) * (bh + comp.v_samp_factor) * 128;
    }
    return total;
}

}  // namespace

std::optional<Image> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    CPtr<JpegReader, release_reader> reader(new JpegReader{});
    if (!read_header(reader.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), limits.max_bytes)) {
        return std::nullopt;
    }
    const jpeg_decompress_struct& c = reader->cinfo;
    std::uint64_t extra = coefficient_bytes(*reader) + (reader->cmyk ? std::uint64_t{c.image_width} * 4 : 0);
    if (!within_limits(limits, c.image_width, c.image_height, static_cast<std::uint64_t>(reader->out_channels),
                       extra)) {
        return std::nullopt;
    }
    std::uint32_t width = c.image_width;
    std::uint32_t height = c.image_height;
    auto channels = static_cast<std::uint8_t>(reader->out_channels);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
    std::vector<std::uint8_t> cmyk_row(reader->cmyk ? static_cast<std::size_t>(width) * 4 : 0);
    if (!read_pixels(reader.get(), pixels.data(), cmyk_row.data())) return std::nullopt;
    if (reader->cinfo.output_width != width || reader->cinfo.output_height != height) return std::nullopt;
    return make_image(width, height, channels, std::move(pixels));
}

}  // namespace sormavine::media

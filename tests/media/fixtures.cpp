/*
 * Builds PNG, JPEG, WebP, EXIF and PDF files in memory for the tests, and reads basic facts back
 * from a JPEG. PNG, EXIF and PDF structures are written byte by byte, which allows headers that
 * disagree with their data; JPEG and WebP pixels go through libjpeg and libwebp, and metadata is
 * spliced in afterwards. The byte-order helpers and deflate are shared by these formats. Inputs
 * are expected to be well formed, and several builders throw or read out of range otherwise.
 */
#include "fixtures.h"

#include "media/pdf_rewrite.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sormavine::test {

namespace {

void put16(Bytes& b, std::uint16_t v, bool big) {
    if (big) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    } else {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}
// Writes the two halves in the chosen order as well as the bytes within them: 0x01020304 becomes
// 01 02 03 04 when big and 04 03 02 01 when little.
void put32(Bytes& b, std::uint32_t v, bool big) {
    if (big) {
        put16(b, static_cast<std::uint16_t>(v >> 16), true);
        put16(b, static_cast<std::uint16_t>(v), true);
    } else {
        put16(b, static_cast<std::uint16_t>(v), false);
        put16(b, static_cast<std::uint16_t>(v >> 16), false);
    }
}

// The length counts the data alone, but the CRC covers the type and the data, so both are joined
// in one buffer first. An empty chunk such as IEND still gets a CRC over its four type bytes.
void png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<std::uint32_t>(data.size()), true);
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))), true);
}

// Samples per pixel for a PNG colour type. A palette image has one, the index, and the default
// serves type 6, RGBA.
int png_channels(int color_type) {
    switch (color_type) {
        case 0: case 3: return 1;
        case 4: return 2;
        case 2: return 3;
        default: return 4;
    }
}

}  // namespace

// A file that cannot be opened gives an empty result, not an error.
Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// compressBound gives the worst case, so the buffer is large enough for data that does not shrink.
// The size variable carries the capacity in and the real length out, hence the resize. The result
// has the zlib wrapper that both PNG and the PDF FlateDecode filter expect.
Bytes deflate(const Bytes& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        throw std::runtime_error("deflate");
    }
    out.resize(size);
    return out;
}

// Writes the smallest useful TIFF block: byte order, magic 42, directory offset 8, then one entry
// with tag 0x0112. The total is 8 + 2 + 12 + 4 = 26 bytes. Invalid orientations and types are
// written as given, so tests can ask for them.
Bytes exif_tiff(std::uint16_t orientation, bool big_endian, std::uint16_t type) {
    std::uint8_t mark = big_endian ? 'M' : 'I';
    Bytes b = {mark, mark};
    put16(b, 42, big_endian);
    put32(b, 8, big_endian);
    put16(b, 1, big_endian);
    put16(b, 0x0112, big_endian);
    put16(b, type, big_endian);
    put32(b, 1, big_endian);
    // The value field is four bytes wide. A long fills it, while a short sits in the first two
    // bytes in either byte order and the rest is padding.
    if (type == 4) {
        put32(b, orientation, big_endian);
    } else {
        put16(b, orientation, big_endian);
        put16(b, 0, big_endian);
    }
    // A zero offset says that no further directory follows.
    put32(b, 0, big_endian);
    return b;
}

// Writes the header from the spec without checking it against the samples, so a file can declare
// any size or colour type.
Bytes png_file(const PngSpec& spec) {
    static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes out(kSignature, kSignature + 8);
    Bytes ihdr;
    put32(ihdr, spec.width, true);
    put32(ihdr, spec.height, true);
    ihdr.push_back(static_cast<std::uint8_t>(spec.bit_depth));
    ihdr.push_back(static_cast<std::uint8_t>(spec.color_type));
    // Compression, filter method and interlacing, all zero: deflate, the standard filters and no
    // interlace.
    ihdr.insert(ihdr.end(), {0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    // The order matters: PLTE has to come before tRNS, and both before IDAT.
    if (!spec.palette.empty()) png_chunk(out, "PLTE", spec.palette);
    if (!spec.trns.empty()) png_chunk(out, "tRNS", spec.trns);
    if (spec.exif) png_chunk(out, "eXIf", *spec.exif);
    // Rounds the bits of a row up to whole bytes: two 1-bit grey pixels take (2 + 7) / 8 = 1 byte,
    // and one 16-bit RGBA pixel takes (64 + 7) / 8 = 8.
    std::size_t row = (std::size_t{spec.width} * png_channels(spec.color_type) * spec.bit_depth + 7) / 8;
    Bytes raw;
    // With header_only the data is one filter byte and one sample byte, so a declared 20000 x
    // 20000 image costs almost nothing to build.
    for (std::uint32_t y = 0; y < (spec.header_only ? 1 : spec.height); ++y) {
        // Each row starts with its filter type; 0 means the samples follow unchanged.
        raw.push_back(0);
        std::size_t at = y * row;
        // Samples that the spec does not supply are written as zero, so a test may leave them out.
        for (std::size_t i = 0; i < (spec.header_only ? 1 : row); ++i) raw.push_back(at + i < spec.samples.size() ? spec.samples[at + i] : 0);
    }
    png_chunk(out, "IDAT", deflate(raw));
    png_chunk(out, "IEND", {});
    return out;
}

Bytes png_of(const media::Image& image, std::optional<Bytes> exif) {
    // Indexed by channel count: 1 is grey, 2 grey with alpha, 3 RGB and 4 RGBA. Slot 0 is filler
    // that keeps the index direct.
    static const int kTypes[] = {0, 0, 4, 2, 6};
    PngSpec spec;
    spec.width = image.width;
    spec.height = image.height;
    spec.color_type = kTypes[image.channels];
    spec.samples = std::get<std::vector<std::uint8_t>>(image.samples);
    spec.exif = std::move(exif);
    return png_file(spec);
}

// Encodes 8-bit samples with libjpeg. A scan count in the spec takes priority over the progressive
// flag. The standard error handler exits the process, so an encoding error ends the test run at
// once.
Bytes jpeg_file(const media::Image& image, const JpegSpec& spec) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer and zero size libjpeg allocates the buffer itself and may replace it as
    // it grows. The final address and size are valid only after jpeg_finish_compress, and the
    // caller frees the memory.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = image.channels;
    // Must be set before jpeg_set_defaults, which derives the stored colour space and component
    // count from it.
    cinfo.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : image.channels == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    // libjpeg keeps a pointer into this vector, so it has to live until compression finishes.
    std::vector<jpeg_scan_info> script;
    if (spec.scans > 0) {
        int n = cinfo.num_components;
        // Zero-initialised, so the scan covers coefficient 0 alone. DC may be interleaved across
        // components, but in a progressive file each AC scan must hold a single component.
        jpeg_scan_info dc{};
        dc.comps_in_scan = n;
        for (int c = 0; c < n; ++c) dc.component_index[c] = c;
        script.push_back(dc);
        // Scans left over by the division are dropped. The result should lie between 1 and 63, as
        // there are 63 AC coefficients to share out.
        int per = (spec.scans - 1) / n;
        for (int c = 0; c < n; ++c) {
            for (int k = 0; k < per; ++k) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                // Splits coefficients 1 to 63 into adjoining bands. With 21 scans each band has
                // three: 1-3 first and 61-63 last. With 63 scans each band is a single
                // coefficient.
                ac.Ss = 1 + k * 63 / per;
                ac.Se = (k + 1) * 63 / per;
                script.push_back(ac);
            }
        }
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    } else if (spec.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    const auto& s = std::get<std::vector<std::uint8_t>>(image.samples);
    std::size_t stride = std::size_t{image.width} * image.channels;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but the compressor only reads the samples.
        JSAMPROW row = const_cast<std::uint8_t*>(s.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Inserts an APP1 segment straight after the two-byte start marker. The length counts its own two
// bytes, the six-byte prefix and the block, so 26 bytes of TIFF give 34; the sum has to fit in 16
// bits.
Bytes with_jpeg_exif(const Bytes& jpeg, const Bytes& tiff) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    put16(out, static_cast<std::uint16_t>(2 + 6 + tiff.size()), true);
    const char exif[] = {'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), exif, exif + 6);
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Changes the declared size and leaves the scan data alone, so the header no longer matches the
// picture. It walks from segment to segment until it meets a baseline (C0) or progressive (C2)
// frame header.
Bytes with_jpeg_size(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    std::size_t pos = 2;
    while (pos + 9 < jpeg.size()) {
        std::uint8_t marker = jpeg[pos + 1];
        std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        if (marker == 0xC0 || marker == 0xC2) {
            // The frame header stores height before width, after one byte of precision.
            jpeg[pos + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[pos + 6] = static_cast<std::uint8_t>(height);
            jpeg[pos + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[pos + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        pos += 2 + length;
    }
    throw std::runtime_error("no frame header");
}

// Encodes three channels as RGB and four as RGBA; other counts would not match the stride. EXIF
// needs the extended layout, so the file is rebuilt around a VP8X chunk when a block is given.
Bytes webp_file(const media::Image& image, bool lossless, std::optional<Bytes> exif) {
    const auto& s = std::get<std::vector<std::uint8_t>>(image.samples);
    int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    int stride = w * image.channels;
    std::uint8_t* out = nullptr;
    std::size_t size;
    bool alpha = image.channels == 4;
    if (lossless) {
        size = alpha ? WebPEncodeLosslessRGBA(s.data(), w, h, stride, &out) : WebPEncodeLosslessRGB(s.data(), w, h, stride, &out);
    } else {
        size = alpha ? WebPEncodeRGBA(s.data(), w, h, stride, 90, &out) : WebPEncodeRGB(s.data(), w, h, stride, 90, &out);
    }
    // The simple encoding calls return 0 on failure.
    if (size == 0) throw std::runtime_error("webp encode");
    Bytes simple(out, out + size);
    WebPFree(out);
    if (!exif) return simple;

    Bytes body;  // the chunks after "WEBP"
    // The RIFF header takes 12 bytes, so the first chunk's name is at 12. If the encoder already
    // wrote VP8X, it is enough to set the EXIF flag in byte 8, after the name and size; a second
    // VP8X chunk would be invalid.
    if (std::memcmp(simple.data() + 12, "VP8X", 4) == 0) {
        body.assign(simple.begin() + 12, simple.end());
        body[8] |= 0x08;
    } else {
        body.insert(body.end(), {'V', 'P', '8', 'X'});
        put32(body, 10, false);
        body.push_back(static_cast<std::uint8_t>(0x08 | (alpha ? 0x10 : 0)));
        body.insert(body.end(), {0, 0, 0});
        // The canvas size is stored minus one in three little-endian bytes: a width of 48 is
        // written as 2F 00 00.
        for (std::uint32_t v : {image.width - 1, image.height - 1}) {
            body.push_back(static_cast<std::uint8_t>(v));
            body.push_back(static_cast<std::uint8_t>(v >> 8));
            body.push_back(static_cast<std::uint8_t>(v >> 16));
        }
        body.insert(body.end(), simple.begin() + 12, simple.end());
    }
    body.insert(body.end(), {'E', 'X', 'I', 'F'});
    put32(body, static_cast<std::uint32_t>(exif->size()), false);
    body.insert(body.end(), exif->begin(), exif->end());
    // RIFF chunks start at even offsets; the padding byte is not counted in the chunk's own size.
    if (exif->size() % 2 == 1) body.push_back(0);
    Bytes file = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own eight-byte header but includes the four bytes of WEBP.
    put32(file, static_cast<std::uint32_t>(body.size() + 4), false);
    file.insert(file.end(), {'W', 'E', 'B', 'P'});
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Walks the segments before the image data, each advancing by its length plus the two marker
// bytes. It expects a complete file, as the frame fields are read without a bounds check.
JpegInfo jpeg_info(const Bytes& jpeg) {
    JpegInfo info;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        std::uint8_t marker = jpeg[pos + 1];
        std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        if (marker == 0xE1) info.has_app1 = true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            info.height = (jpeg[pos + 5] << 8) | jpeg[pos + 6];
            info.width = (jpeg[pos + 7] << 8) | jpeg[pos + 8];
            info.components = jpeg[pos + 9];
        }
        // After the start of scan come entropy-coded bytes with no segment length, so the walk
        // cannot go on.
        if (marker == 0xDA) break;
        pos += 2 + length;
    }
    return info;
}

// Numbers the objects from 1 in the order given, so references inside the strings must follow that
// order. The bytes above 127 in the second line mark the file as binary.
std::string pdf_from_objects(const std::vector<std::string>& objects, const std::string& trailer_entries) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the position of each object's number, taken just before
        // it is written.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter, and a two-byte line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailer_entries + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Object 1 is the catalog, 2 the page tree, and page i is object i + 3, so two pages give the list
// 3 0 R 4 0 R.
std::string simple_pdf(int pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(i + 3) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    return pdf_from_objects(objects, "/Root 1 0 R");
}

std::string pdf_with_object_streams(int pages) { return rewrite_with_object_streams(simple_pdf(pages)); }

std::string encrypted_pdf(int pages, const std::string& user_password, const std::string& owner_password) {
    return rewrite_encrypted(simple_pdf(pages), user_password, owner_password);
}

// Builds a one-page PDF whose catalog, page tree and page sit inside a compressed object stream.
// The padding is spaces, which deflate to very little, so a small file can expand to a large
// stream.
std::string object_stream_pdf(std::size_t padding) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    };
    std::string header, body;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The stream starts with pairs of object number and offset, counted from the end of this
        // header. The catalog text and its space take 34 bytes, so the header begins 1 0 2 34.
        header += std::to_string(i + 1) + " " + std::to_string(body.size()) + " ";
        body += objects[i] + " ";
    }
    Bytes data = to_bytes(header + body + std::string(padding, ' '));
    Bytes packed = deflate(data, 1);

    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::size_t stream_offset = out.size();
    out += "4 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n";
    out.append(packed.begin(), packed.end());
    out += "\nendstream\nendobj\n";
    std::size_t xref_offset = out.size();
    Bytes entries;
    // The field widths of 1, 4 and 2 bytes must agree with the /W array below; six entries make 42
    // bytes.
    auto entry = [&](int type, std::uint32_t field2, std::uint16_t field3) {
        entries.push_back(static_cast<std::uint8_t>(type));
        put32(entries, field2, true);
        put16(entries, field3, true);
    };
    entry(0, 0, 0xFFFF);
    // Type 2 entries say that objects 1 to 3 are in stream object 4, at index 0 to 2. Type 1
    // entries hold a plain file offset.
    for (std::uint16_t i = 0; i < 3; ++i) entry(2, 4, i);
    entry(1, static_cast<std::uint32_t>(stream_offset), 0);
    // The cross-reference stream lists itself as object 5. Its offset is already known, as it is
    // the next thing to be written.
    entry(1, static_cast<std::uint32_t>(xref_offset), 0);
    out += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(entries.size()) +
           " >>\nstream\n";
    out.append(entries.begin(), entries.end());
    out += "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
    return out;
}

}  // namespace sormavine::test

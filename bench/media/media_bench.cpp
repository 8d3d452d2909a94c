// Helper of bench/media_bench.sh.
//   bench_media photo OUT   writes a 12-megapixel photo-like JPEG (4000 x 3000)
//   bench_media pdf OUT     writes a 10-page PDF of about 12 MB
//   bench_media prepare IN  prepares IN as an exam file (stored image and
//                           preview, or the PDF checks) and writes nothing
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "media/exam_file.h"
#include "media/jpeg_encoder.h"

namespace {

using sormavine::media::Image;

// Each mode builds or loads a whole file in memory, and its outcome becomes the exit code: 0 for
// success, 1 for failed work, 2 for wrong usage. The two writers use fixed random seeds, so
// repeated runs give the same input to measure, and both end in this function, whose result
// reflects the stream's state after the write.
bool write_file(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int make_photo(const char* path) {
    const std::uint32_t w = 4000, h = 3000;
    std::vector<std::uint8_t> s(std::size_t{w} * h * 3);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            double fx = x / 4000.0, fy = y / 3000.0;
            // Stays between 0 and 1. At the top left corner it is 0.5 + 0.5 * sin(2), about 0.95,
            // which gives a red of 183 before grain.
            double shade = 0.5 + 0.5 * std::sin(fx * 9.0 + std::cos(fy * 7.0) * 2.0);
            int r = static_cast<int>(40 + 150 * shade * (1 - fy)) + grain(random);
            int g = static_cast<int>(60 + 120 * (1 - shade) * fx) + grain(random);
            int b = static_cast<int>(80 + 100 * fy) + grain(random);
            std::uint8_t* p = s.data() + (std::size_t{y} * w + x) * 3;
            // With the present constants the channels stay within 28 to 202, so the clamp matters
            // only once those are changed.
            p[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
        }
    }
    auto jpeg = sormavine::media::encode_jpeg_image(sormavine::media::make_image(w, h, 3, std::move(s)), 92);
    if (!jpeg) return 1;
    return write_file(path, std::string(jpeg->begin(), jpeg->end())) ? 0 : 1;
}

// Ten pages, each drawing nothing but carrying 1.2 MB of compressed noise.
int make_pdf(const char* path) {
    std::mt19937 random(7);
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        // The offset is taken before the object's header is appended, because the cross-reference
        // table must point at it. The list's new size is the object's number, so objects have to
        // be added in numerical order.
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree; page i is then 3 + 2i and its content 4 +
    // 2i, so the last pair is 21 and 22.
    for (int i = 0; i < 10; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count 10 >>");
    for (int i = 0; i < 10; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(4 + 2 * i) +
               " 0 R >>");
        std::string noise(1'200'000, '\0');
        // Random bytes hardly compress, which keeps each stream near its full 1.2 MB.
        for (char& c : noise) c = static_cast<char>(random());
        // Holds the buffer's capacity going in and the compressed length coming out, to which the
        // string is then cut.
        uLongf size = compressBound(static_cast<uLong>(noise.size()));
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(noise.data()),
                  static_cast<uLong>(noise.size()), 1);
        packed.resize(size);
        object("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
               "\nendstream");
    }
    std::size_t xref = out.size();
    // The count includes the free entry 0, so 22 objects give 23.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Entries must be exactly 20 bytes, as readers seek by index: 10 digits, 5 digits, the
        // letter, three spaces and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return write_file(path, out) ? 0 : 1;
}

int prepare(const char* path) {
    // Opened at the end so that the position gives the file's size; the read then needs the seek
    // back to 0.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto prepared = sormavine::media::prepare_exam_file(bytes, path);
    return prepared ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string mode = argv[1];
    if (mode == "photo") return make_photo(argv[2]);
    if (mode == "pdf") return make_pdf(argv[2]);
    if (mode == "prepare") return prepare(argv[2]);
    return 2;
}

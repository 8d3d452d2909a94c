/*
 * Checks how exam files are turned into something to store: images become upright JPEGs with a
 * smaller preview, while PDFs keep their bytes. Some tests call prepare_exam_image to see pixel
 * sizes and the preview's JPEG, others go through prepare_exam_file for names, kinds and error
 * messages. The format is decided by content, so several cases give a file a misleading name.
 * Inputs come from the fixtures, apart from one JPEG read from the data folder.
 */
#include "media/exam_file.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "media/exam_image.h"
#include "media/jpeg_decoder.h"

namespace sormavine::test {
namespace {

using media::prepare_exam_file;

// An empty file and an oversized one, image or PDF, are all expected to give this same text.
constexpr const char* kLimits = "Selecione até 5 imagens ou PDFs, somando no máximo 12 MB.";
constexpr const char* kUnsupportedImage =
    "Use imagens JPEG, PNG ou WebP, ou arquivos PDF. HEIC/HEIF ainda não é compatível no desktop.";

// A failed ASSERT returns from this helper alone, so it protects the error() call below while the
// caller goes on to its next case. The label tells which case failed.
void expect_error(const Result<media::PreparedExamFile>& result, const char* code, const char* message,
                  const std::string& label) {
    ASSERT_FALSE(result) << label;
    EXPECT_EQ(result.error(), CommandError::make(code, message)) << label;
}

// The casts wrap at 256, so the gradients repeat every 256 pixels and give the encoder varied
// content at large sizes.
media::Image photo(std::uint32_t w, std::uint32_t h) {
    return make_pixels(w, h, 3, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                           static_cast<std::uint8_t>(x ^ y)};
    });
}

// Appends zeros after the end of the real file to reach a size limit without changing the content.
// The size must not be below the file's own, or resize would cut it.
Bytes padded(Bytes file, std::size_t size) {
    file.resize(size, 0);
    return file;
}

TEST(ExamFile, RotatedPhotoIsStoredAndPreviewedAtTheBoxSizes) {
    // Orientation 6 turns 4000 x 3000 into 3000 x 4000. Fitting the long side to 2000 halves it to
    // 1500 x 2000, and fitting it to 720 for the preview gives 3000 x 720 / 4000 = 540.
    Bytes file = with_jpeg_exif(jpeg_file(photo(4000, 3000), {.quality = 80}), exif_tiff(6, false));
    auto image = media::prepare_exam_image(file);
    ASSERT_EQ(image.status, media::ImageStatus::ok);
    EXPECT_EQ(image.width, 1500U);
    EXPECT_EQ(image.height, 2000U);
    JpegInfo stored = jpeg_info(image.jpeg), preview = jpeg_info(image.preview_jpeg);
    EXPECT_EQ(std::pair(stored.width, stored.height), std::pair(1500, 2000));
    EXPECT_EQ(std::pair(preview.width, preview.height), std::pair(540, 720));
    // The pixels are already turned, so a surviving orientation tag would make viewers turn them
    // again.
    EXPECT_FALSE(stored.has_app1);

    auto prepared = prepare_exam_file(file, "IMG_0001.JPG");
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->kind, "image");
    EXPECT_EQ(prepared->mime, "image/jpeg");
    EXPECT_EQ(prepared->file_name, "IMG_0001.jpg");
    EXPECT_EQ(prepared->width, 1500U);
    EXPECT_EQ(prepared->height, 2000U);
    EXPECT_EQ(prepared->page_count, std::nullopt);
    ASSERT_TRUE(prepared->preview);
    // The text /9j/ is base64 for FF D8 FF, the bytes that open a JPEG, so this also shows that
    // the payload begins correctly.
    EXPECT_TRUE(prepared->preview->starts_with("data:image/jpeg;base64,/9j/"));
}

// A 175-byte CMYK JPEG whose header declares 12552 x 4104 pixels, its scan
// cut short by an end marker: within the decoder's limits, so it is decoded
// whole (the missing data reads as flat colour) and stored at the box sizes.
// It once took the fuzzer past its time-out under the sanitizers.
TEST(ExamFile, ALargeTruncatedCmykJpegWithinTheLimitsIsStoredAtTheBoxSizes) {
    Bytes file = read_bytes(SORMAVINE_MEDIA_DATA_DIR "/large-cmyk-header.jpg");
    // read_bytes returns an empty buffer when the file cannot be opened, so this check also
    // reports a missing data file.
    ASSERT_EQ(file.size(), 175U);
    auto image = media::prepare_exam_image(file);
    ASSERT_EQ(image.status, media::ImageStatus::ok);
    // 4104 x 2000 / 12552 is 653.9, which rounds to 654.
    EXPECT_EQ(std::pair(image.width, image.height), std::pair(2000U, 654U));
    EXPECT_EQ(jpeg_info(image.jpeg).width, 2000);
    EXPECT_EQ(jpeg_info(image.preview_jpeg).width, 720);
}

TEST(ExamFile, TransparentPixelsKeepTheirStoredColour) {
    // Fully transparent red: blending onto white or black would lose the red.
    auto rgba = make_pixels(700, 300, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{220, 30, 30, 0}; });
    auto image = media::prepare_exam_image(png_of(rgba));
    ASSERT_EQ(image.status, media::ImageStatus::ok);
    EXPECT_EQ(std::pair(image.width, image.height), std::pair(700U, 300U));
    // Both sides are below 720, so the preview keeps the size of the picture instead of being
    // enlarged.
    EXPECT_EQ(jpeg_info(image.preview_jpeg).width, 700);
    EXPECT_EQ(jpeg_info(image.preview_jpeg).height, 300);
    auto decoded = media::decode_jpeg(image.jpeg, {});
    ASSERT_TRUE(decoded);
    const auto& s = std::get<std::vector<std::uint8_t>>(decoded->samples);
    // The margin of 6 allows for JPEG loss; blending onto white or black would move the red by far
    // more or wash it out.
    EXPECT_NEAR(s[0], 220, 6);
    EXPECT_NEAR(s[1], 30, 6);
    EXPECT_NEAR(s[2], 30, 6);
}

TEST(ExamFile, FormatComesFromTheContentNotTheName) {
    auto png = png_of(photo(40, 30));
    // A PNG under a PDF name must still be taken as an image, and its extension replaced to match
    // the JPEG that is stored.
    auto prepared = prepare_exam_file(png, "exame.pdf");
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->kind, "image");
    EXPECT_EQ(prepared->file_name, "exame.jpg");

    // One leading space moves the signature from byte 0 to byte 1.
    Bytes pdf_late = to_bytes(" " + simple_pdf(1));
    const std::pair<const char*, Bytes> refused[] = {
        {"gif named jpg", to_bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00;")},
        {"bmp", to_bytes(std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14))},
        {"tiff", to_bytes(std::string("II*\0\x08\0\0\0", 8))},
        {"heic named jpg", to_bytes(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24))},
        {"pdf signature not at byte 0", pdf_late},
        {"truncated jpeg", [] { Bytes j = jpeg_file(photo(64, 64)); j.resize(j.size() / 2); return j; }()},
        {"text", to_bytes("hello")},
    };
    // The same innocent name goes with each content, so the refusal can only depend on the bytes.
    for (const auto& [label, bytes] : refused) {
        expect_error(prepare_exam_file(bytes, "foto.jpg"), "unsupported_file", kUnsupportedImage, label);
    }
}

TEST(ExamFile, SizeLimits) {
    Bytes png = png_of(photo(8, 8));
    // The limit is inclusive: trailing zeros are accepted up to it, and one more byte is refused.
    EXPECT_TRUE(prepare_exam_file(padded(png, media::kMaxExamFileBytes), "a.png"));
    expect_error(prepare_exam_file(padded(png, media::kMaxExamFileBytes + 1), "a.png"), "invalid_file", kLimits,
                 "image over 12 MiB");
    expect_error(prepare_exam_file({}, "a.png"), "invalid_file", kLimits, "empty");
    Bytes pdf = to_bytes(simple_pdf(1));
    expect_error(prepare_exam_file(padded(pdf, media::kMaxExamFileBytes + 1), "a.pdf"), "invalid_file", kLimits,
                 "pdf over 12 MiB");
}

TEST(ExamFile, PdfIsKeptAsItIs) {
    // Ten pages is the largest count allowed; eleven is tried at the end of the test.
    Bytes pdf = to_bytes(simple_pdf(10));
    auto prepared = prepare_exam_file(pdf, "Ultrassom Março.PDF");
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->kind, "pdf");
    EXPECT_EQ(prepared->mime, "application/pdf");
    // An image name gets a new extension, but here even the capitals and the accented letter must
    // survive.
    EXPECT_EQ(prepared->file_name, "Ultrassom Março.PDF");
    EXPECT_EQ(prepared->bytes, pdf);
    EXPECT_EQ(prepared->page_count, 10U);
    EXPECT_EQ(prepared->width, std::nullopt);
    EXPECT_EQ(prepared->preview, std::nullopt);

    expect_error(prepare_exam_file(to_bytes(simple_pdf(11)), "a.pdf"), "invalid_file",
                 "Cada PDF deve ter entre 1 e 10 páginas.", "eleven pages");
}

TEST(ExamFile, EncodeJpegRefusesWhatTheEncoderCannotTake) {
    auto ok = media::encode_jpeg(photo(8, 8), 70);
    ASSERT_TRUE(ok);
    EXPECT_EQ(jpeg_info(*ok).components, 3);
    // The encoder must report an image without content as an error result.
    auto bad = media::encode_jpeg(media::Image{}, 70);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), CommandError::make("image_processing_failed", "Não foi possível preparar a imagem."));
}

}  // namespace
}  // namespace sormavine::test

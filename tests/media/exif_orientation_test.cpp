/*
 * Checks that the EXIF orientation is found in JPEG, PNG and WebP files, and that damaged data
 * gives no value. The tests work at two levels: read_exif_orientation has to locate the block
 * inside a container, and orientation_from_tiff has to parse the block itself. Damage is made by
 * changing or cutting bytes at known offsets, so these tests depend on the exact layout that
 * exif_tiff and the container builders write.
 */
#include "media/exif_orientation.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace sormavine::test {
namespace {

using media::ImageFormat;

media::Image small_rgb() {
    return make_pixels(4, 4, 3, [](auto, auto) { return std::array<std::uint8_t, 3>{10, 20, 30}; });
}

// Puts the same TIFF block into the chosen container. The picture does not matter to the reader,
// so it is tiny.
Bytes container(ImageFormat format, const Bytes& tiff) {
    switch (format) {
        case ImageFormat::jpeg: return with_jpeg_exif(jpeg_file(small_rgb()), tiff);
        case ImageFormat::png: return png_of(small_rgb(), tiff);
        case ImageFormat::webp: return webp_file(small_rgb(), true, tiff);
    }
    // Reached only with a value outside the three enumerators.
    return {};
}

TEST(ExifOrientation, EveryContainerByteOrderAndValue) {
    for (ImageFormat format : {ImageFormat::jpeg, ImageFormat::png, ImageFormat::webp}) {
        for (bool big : {false, true}) {
            for (std::uint16_t o = 1; o <= 8; ++o) {
                Bytes file = container(format, exif_tiff(o, big));
                EXPECT_EQ(media::read_exif_orientation(format, file), o)
                    << "format " << static_cast<int>(format) << " big " << big;
            }
        }
    }
}

TEST(ExifOrientation, AbsentWithoutMetadata) {
    // Missing metadata is reported as no value, not as orientation 1, so the two stay
    // distinguishable.
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::jpeg, jpeg_file(small_rgb())), std::nullopt);
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::png, png_of(small_rgb())), std::nullopt);
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::webp, webp_file(small_rgb(), true)), std::nullopt);
}

TEST(ExifOrientation, PrefixedBlocksInPngAndWebp) {
    // These six bytes are the prefix that JPEG puts before the TIFF data in APP1; the reader must
    // skip them in the other containers too.
    Bytes block = {'E', 'x', 'i', 'f', 0, 0};
    Bytes tiff = exif_tiff(6, true);
    block.insert(block.end(), tiff.begin(), tiff.end());
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::png, png_of(small_rgb(), block)), 6);
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::webp, webp_file(small_rgb(), false, block)), 6);
}

TEST(ExifOrientation, DamagedBlocksGiveNothing) {
    // The buffer is taken by value, so good stays intact for the next case.
    auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    Bytes good = exif_tiff(3, false);
    struct Case {
        const char* name;
        Bytes tiff;
        std::optional<std::uint8_t> expected;
    };
    // The block has the magic at bytes 2-3, the directory offset at 4-7, the entry count at 8-9
    // and the entry at 10-21, 26 bytes in all. Offset 200 is past the end, and 2 points back into
    // the header. A count of 255 is tolerated because the wanted entry comes first. Cutting at 16
    // loses the value, which starts at byte 18.
    const Case cases[] = {
        {"good", good, 3},
        {"long type", exif_tiff(7, true, 4), 7},
        {"zero", exif_tiff(0, false), std::nullopt},
        {"nine", exif_tiff(9, true), std::nullopt},
        {"ascii type", exif_tiff(3, false, 2), std::nullopt},
        {"bad magic", with(good, 2, 43), std::nullopt},
        {"ifd beyond the block", with(good, 4, 200), std::nullopt},
        {"ifd inside the header", with(good, 4, 2), std::nullopt},
        {"entry count larger than the block", with(good, 8, 0xFF), 3},
        {"cut inside the entry", Bytes(good.begin(), good.begin() + 16), std::nullopt},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 6), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(media::orientation_from_tiff(c.tiff), c.expected) << c.name;
}

TEST(ExifOrientation, SegmentsThatOverrunTheFile) {
    Bytes jpeg = with_jpeg_exif(jpeg_file(small_rgb()), exif_tiff(6, false));
    // Byte 4 is the high half of the length, which goes from 0x0022 (34) to 0xFF22 (65314).
    jpeg[4] = 0xFF;  // APP1 length far beyond the file
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::jpeg, jpeg), std::nullopt);
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::jpeg, Bytes(jpeg.begin(), jpeg.begin() + 3)), std::nullopt);

    Bytes png = png_of(small_rgb(), exif_tiff(6, false));
    // Signature and IHDR take 33 bytes, and the next chunk's length and type would end at 41.
    Bytes cut(png.begin(), png.begin() + 40);  // inside the eXIf chunk
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::png, cut), std::nullopt);

    Bytes webp = webp_file(small_rgb(), true, exif_tiff(6, false));
    // EXIF is the last chunk, and the four lost bytes come after the orientation value, so the
    // refusal must rest on the declared size.
    EXPECT_EQ(media::read_exif_orientation(ImageFormat::webp, Bytes(webp.begin(), webp.end() - 4)), std::nullopt);
}

}  // namespace
}  // namespace sormavine::test

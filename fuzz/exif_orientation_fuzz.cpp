// Feeds arbitrary bytes to the EXIF orientation reader as each container.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/exif_orientation.h"

// Tries the same input as JPEG, PNG and WebP, then as a bare TIFF block, and traps when a reader
// returns an orientation outside 1 to 8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    using sormavine::media::ImageFormat;
    for (ImageFormat format : {ImageFormat::jpeg, ImageFormat::png, ImageFormat::webp}) {
        auto orientation = sormavine::media::read_exif_orientation(format, bytes);
        // Finding no orientation is a valid result for arbitrary bytes.
        if (orientation && (*orientation < 1 || *orientation > 8)) __builtin_trap();
    }
    auto direct = sormavine::media::orientation_from_tiff(bytes);
    if (direct && (*direct < 1 || *direct > 8)) __builtin_trap();
    return 0;
}

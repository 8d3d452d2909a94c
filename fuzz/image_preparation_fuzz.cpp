// Runs both image preparations on arbitrary bytes: decoding under the limits,
// orientation, both scalers and both encoders.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/exam_image.h"
#include "media/logo_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto exam = sormavine::media::prepare_exam_image(bytes);
    if (exam.status == sormavine::media::ImageStatus::ok &&
        (exam.width == 0 || exam.width > 2000 || exam.height == 0 || exam.height > 2000 || exam.jpeg.empty())) {
        __builtin_trap();
    }
    auto logo = sormavine::media::prepare_logo_image(bytes);
    if (logo.status == sormavine::media::LogoStatus::ok &&
        (logo.width == 0 || logo.width > 800 || logo.height == 0 || logo.height > 800 || logo.bytes.empty() ||
         logo.bytes.size() > sormavine::media::kMaxLogoBytes)) {
        __builtin_trap();
    }
    return 0;
}

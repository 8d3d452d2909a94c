// Runs both image preparations on arbitrary bytes: decoding under the limits,
// orientation, both scalers and both encoders.
//
// The decoder's limits are smaller here than in the program: every code path
// is the same, but an allowed image can be at most a few megapixels, so no
// input that is merely large comes near the per-input time-out under the
// sanitizers (the program's largest allowed image takes tens of seconds
// there), and a time-out still means a real hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/exam_image.h"
#include "media/logo_image.h"

namespace {

// Pixels and the decoder's buffers: about 2.8 megapixels of RGB.
constexpr sormavine::media::DecodeLimits kFuzzLimits{.max_width = 20000, .max_height = 20000, .max_bytes = 8u << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto exam = sormavine::media::prepare_exam_image(bytes, kFuzzLimits);
    if (exam.status == sormavine::media::ImageStatus::ok &&
        (exam.width == 0 || exam.width > 2000 || exam.height == 0 || exam.height > 2000 || exam.jpeg.empty())) {
        __builtin_trap();
    }
    auto logo = sormavine::media::prepare_logo_image(bytes, kFuzzLimits);
    if (logo.status == sormavine::media::LogoStatus::ok &&
        (logo.width == 0 || logo.width > 800 || logo.height == 0 || logo.height > 800 || logo.bytes.empty() ||
         logo.bytes.size() > sormavine::media::kMaxLogoBytes)) {
        __builtin_trap();
    }
    return 0;
}

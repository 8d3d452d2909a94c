#pragma once
// The image half of exam-file preparation, as plain outcomes: decoded within
// the limits, turned upright, reduced by area averaging to the stored size
// and again to the preview size, each encoded as JPEG.
#include <cstdint>
#include <span>
#include <vector>

#include "media/decode_limits.h"

namespace sormavine::media {

inline constexpr std::uint32_t kExamImageSide = 2000;
inline constexpr std::uint32_t kExamPreviewSide = 720;
inline constexpr int kExamImageQuality = 70;
inline constexpr int kExamPreviewQuality = 60;

enum class ImageStatus { ok, unsupported, encode_failed };

struct ExamImage {
    ImageStatus status = ImageStatus::unsupported;
    std::vector<std::uint8_t> jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> preview_jpeg;
};

// `limits` are the decoder's; callers other than the fuzz targets keep the
// defaults, which are the program's.
ExamImage prepare_exam_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = DecodeLimits{});

}  // namespace sormavine::media

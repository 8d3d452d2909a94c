#pragma once
// The image work of clinic-logo preparation, as plain outcomes: decoded
// within the limits (16-bit samples kept), turned upright, reduced by the
// box average to fit the logo box, and encoded as JPEG (no alpha) or PNG
// (alpha kept), with no metadata.
#include <cstdint>
#include <span>
#include <vector>

#include "media/decode_limits.h"

namespace sormavine::media {

inline constexpr std::uint32_t kLogoSide = 800;
inline constexpr int kLogoJpegQuality = 85;
inline constexpr std::size_t kMaxLogoBytes = 2097152;

enum class LogoStatus { ok, unsupported, encode_failed, too_large };

struct LogoImage {
    LogoStatus status = LogoStatus::unsupported;
    std::vector<std::uint8_t> bytes;
    bool png = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// `limits` are the decoder's (16-bit samples are kept whatever they say);
// callers other than the fuzz targets keep the defaults, the program's.
LogoImage prepare_logo_image(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = DecodeLimits{});

}  // namespace sormavine::media

#pragma once
// Preparation of a picked clinic logo: a small image of our own making, JPEG
// when the picture has no alpha channel and PNG when it has one.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "error/command_error.h"

namespace sormavine::media {

inline constexpr std::size_t kMaxLogoFileBytes = 20971520;

struct PreparedLogo {
    std::vector<std::uint8_t> bytes;
    std::string file_name;  // "logo.jpg" or "logo.png"
    std::string mime;       // "image/jpeg" or "image/png"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

Result<PreparedLogo> prepare_clinic_logo(std::span<const std::uint8_t> bytes);

}  // namespace sormavine::media

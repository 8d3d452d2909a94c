#pragma once
// Recognises the accepted image formats by their leading bytes alone.
#include <cstdint>
#include <optional>
#include <span>

namespace sormavine::media {

enum class ImageFormat { png, jpeg, webp };

// Empty for anything that is not PNG, JPEG or WebP (GIF, BMP, TIFF, HEIC, SVG, ...).
std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

}  // namespace sormavine::media

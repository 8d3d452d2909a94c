/*
 * Compares the first bytes of a file with fixed signatures; nothing beyond them is examined, so a
 * match does not promise that the file decodes.
 */
#include "media/image_format.h"

#include <algorithm>
#include <array>

namespace sormavine::media {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::span<const std::uint8_t> prefix) {
    // The size test guards the comparison against short input.
    return bytes.size() >= offset + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

constexpr std::array<std::uint8_t, 8> kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 3> kJpeg = {0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 4> kRiff = {'R', 'I', 'F', 'F'};
constexpr std::array<std::uint8_t, 4> kWebp = {'W', 'E', 'B', 'P'};

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, 0, kPng)) return ImageFormat::png;
    if (starts_with(bytes, 0, kJpeg)) return ImageFormat::jpeg;
    // RIFF also wraps other formats such as WAV, so the tag at offset 8 is required too. Bytes 4
    // to 7 hold a size and are not compared.
    if (starts_with(bytes, 0, kRiff) && starts_with(bytes, 8, kWebp)) return ImageFormat::webp;
    return std::nullopt;
}

}  // namespace sormavine::media

#pragma once
// Reads the EXIF orientation (1 to 8) that a JPEG (APP1), PNG (eXIf) or WebP
// (EXIF chunk) records, without decoding any pixel. Every read is bounded by
// the buffer; an absent, damaged or out-of-range value gives nothing.
#include <cstdint>
#include <optional>
#include <span>

#include "media/image_format.h"

namespace sormavine::media {

// The orientation tag of the first IFD of a TIFF-structured EXIF block
// (beginning at the "II*\0" or "MM\0*" header).
std::optional<std::uint8_t> orientation_from_tiff(std::span<const std::uint8_t> tiff);

std::optional<std::uint8_t> read_exif_orientation(ImageFormat format, std::span<const std::uint8_t> file);

}  // namespace sormavine::media

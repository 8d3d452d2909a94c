#pragma once
// Preparation of a picked exam file: a PDF is checked and kept as it is; an
// image is decoded, turned upright, scaled down and re-encoded as JPEG with a
// small JPEG preview.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/command_error.h"
#include "media/image.h"

namespace sormavine::media {

inline constexpr std::size_t kMaxExamFileBytes = 12582912;

struct PreparedExamFile {
    std::string kind;  // "image" or "pdf"
    std::vector<std::uint8_t> bytes;
    std::string file_name;
    std::string mime;  // "image/jpeg" or "application/pdf"
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> preview;  // "data:image/jpeg;base64,..."
    std::optional<std::uint32_t> page_count;
};

// Content beginning with "%PDF-" is a PDF, anything else an image; the name
// never decides.
Result<PreparedExamFile> prepare_exam_file(std::span<const std::uint8_t> bytes, std::string_view file_name);

// The JPEG of an image at `quality` (1 to 100), alpha dropped.
Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, int quality);

}  // namespace sormavine::media

#pragma once
// Names of picked files: how a path's last component becomes text, and the
// name under which an image is stored once re-encoded as JPEG.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sormavine::media {

// The last component of the path as UTF-8 text (invalid sequences become
// U+FFFD); empty for a path without a final name (a root, or one ending in
// "..").
std::optional<std::string> picked_file_name(const std::filesystem::path& path);

// The name before its last ".", trimmed of white space and then of dots,
// "exame" when nothing is left, followed by ".jpg".
std::string staged_file_name(std::string_view picked_name);

}  // namespace sormavine::media

#pragma once
// Writing a whole file so that a failure never costs the file that stood
// there before.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace sormavine {

// Creates or replaces the file at `path` with exactly `bytes`: they go to a
// new file in the same folder, reach the disk, and only then take the
// path's place. A symbolic link is followed to the file it names. On failure
// the temporary file is removed and the errno value returned.
std::expected<void, int> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace sormavine

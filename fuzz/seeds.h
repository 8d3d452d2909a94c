#pragma once
// The seed files of the fuzz targets, made on the fly.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace sormavine::fuzz {

// (corpus folder, file name, content)
std::vector<std::tuple<std::string, std::string, std::vector<std::uint8_t>>> seed_files();

}  // namespace sormavine::fuzz

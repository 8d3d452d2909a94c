#pragma once
// Reading and ordering report-schema versions such as "2026-09-03.7".
#include <cstdint>
#include <string_view>
#include <vector>

namespace sormavine::schema {

// The runs of ASCII digits in a version text, in order, each read as an
// unsigned 64-bit number; a run too large for that is dropped.
std::vector<std::uint64_t> version_numbers(std::string_view version);

// Whether `fetched` is the same version as `embedded` or a newer one. Missing
// trailing numbers count as 0; texts without digits must match exactly.
bool version_not_older(std::string_view fetched, std::string_view embedded);

}  // namespace sormavine::schema

#pragma once
// The embedded report schema document, read the ways the checks need it.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sormavine::test {

// The document with its keys in document order.
const nlohmann::ordered_json& embedded_document();

// A whole file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_file_bytes(const std::string& path);

}  // namespace sormavine::test

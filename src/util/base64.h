#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding) and data URLs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sormavine {

std::string encode_base64(std::span<const std::uint8_t> bytes);

// "data:" + mime + ";base64," + the base64 of the bytes.
std::string data_url(std::string_view mime, std::span<const std::uint8_t> bytes);

}  // namespace sormavine

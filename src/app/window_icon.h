#pragma once
// The application icon given to the window: 512 x 512 straight RGBA pixels.
#include <cstdint>
#include <span>

namespace sormavine {

inline constexpr int kWindowIconSize = 512;

// The application icon (a monogram on a rounded square), row-major RGBA,
// embedded in the program.
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace sormavine

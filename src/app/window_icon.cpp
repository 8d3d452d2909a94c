#include "app/window_icon.h"

// Drawn from the package's artwork at build time (src/app/CMakeLists.txt).
extern "C" const unsigned char sormavine_window_icon_pixels[];
extern "C" const unsigned char sormavine_window_icon_pixels_end[];

namespace sormavine {

std::span<const std::uint8_t> window_icon_rgba() {
    return {sormavine_window_icon_pixels, sormavine_window_icon_pixels_end};
}

}  // namespace sormavine

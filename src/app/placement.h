#pragma once
// Where the main window goes on its monitor: shrink the inner size to fit the
// work area (never grow it), then centre the outer frame.
#include <cstdint>

namespace sormavine {

struct Rect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct Placement {
    std::uint32_t inner_width = 0;
    std::uint32_t inner_height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// `work_area`: the monitor's work area; inner and outer sizes of the window.
Placement place_main_window(const Rect& work_area, std::uint32_t inner_width, std::uint32_t inner_height,
                            std::uint32_t outer_width, std::uint32_t outer_height);

}  // namespace sormavine

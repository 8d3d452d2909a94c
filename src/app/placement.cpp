/*
 * Works out the main window's size and position by plain arithmetic, with no toolkit calls.
 * Everything is computed in 64 bits, so differences of unsigned sizes can go below zero and be
 * floored, and results are clamped before they are narrowed.
 */
#include "app/placement.h"

#include <algorithm>
#include <limits>

namespace sormavine {

namespace {

std::int64_t sub_floor0(std::int64_t a, std::int64_t b) { return std::max<std::int64_t>(a - b, 0); }

}  // namespace

// Work area 1920 x 760 at (0, 40), inner 1024 x 800, outer 1034 x 840: the frame takes 10 x 40,
// the inner size becomes 1024 x 720, and the position is (443, 40).
Placement place_main_window(const Rect& work_area, std::uint32_t inner_width, std::uint32_t inner_height,
                            std::uint32_t outer_width, std::uint32_t outer_height) {
    const std::int64_t W = std::max<std::int64_t>(work_area.width, 0);
    const std::int64_t H = std::max<std::int64_t>(work_area.height, 0);
    const std::int64_t fw = sub_floor0(outer_width, inner_width);
    const std::int64_t fh = sub_floor0(outer_height, inner_height);
    // At least one pixel stays available even when the frame alone fills the work area.
    const std::int64_t aw = std::max<std::int64_t>(sub_floor0(W, fw), 1);
    const std::int64_t ah = std::max<std::int64_t>(sub_floor0(H, fh), 1);
    const std::int64_t nw = std::min<std::int64_t>(aw, inner_width);
    const std::int64_t nh = std::min<std::int64_t>(ah, inner_height);
    constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
    const std::int64_t tw = std::min(fw + nw, kU32Max);
    const std::int64_t th = std::min(fh + nh, kU32Max);
    const std::int64_t x = std::min(work_area.x + sub_floor0(W, tw) / 2, kI32Max);
    const std::int64_t y = std::min(work_area.y + sub_floor0(H, th) / 2, kI32Max);
    Placement p;
    p.inner_width = static_cast<std::uint32_t>(nw);
    p.inner_height = static_cast<std::uint32_t>(nh);
    p.x = static_cast<std::int32_t>(std::max(x, static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())));
    p.y = static_cast<std::int32_t>(std::max(y, static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())));
    return p;
}

}  // namespace sormavine

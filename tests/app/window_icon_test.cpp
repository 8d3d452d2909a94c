#include <gtest/gtest.h>

#include "app/window_icon.h"

namespace sormavine {
namespace {

TEST(WindowIcon, SquareRgbaWithTransparentCorners) {
    auto pixels = window_icon_rgba();
    ASSERT_EQ(pixels.size(), 1048576u);
    auto alpha = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * kWindowIconSize + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(511, 511), 0);
    EXPECT_EQ(alpha(256, 40), 255);
}

}  // namespace
}  // namespace sormavine

#include <gtest/gtest.h>

#include "app/placement.h"

namespace sormavine {
namespace {

TEST(PlaceMainWindow, ShrinksToWorkAreaAndCentres) {
    struct Case {
        const char* name;
        Rect work;
        std::uint32_t iw, ih, ow, oh;
        Placement expected;
    };
    const Case cases[] = {
        {"fits: unchanged, centred", {0, 0, 1920, 1080}, 1280, 800, 1280, 837, {1280, 800, 320, 121}},
        {"small screen: shrinks, corner", {0, 0, 1024, 600}, 1280, 800, 1280, 837, {1024, 563, 0, 0}},
        {"second monitor", {1920, 0, 1920, 1080}, 1280, 800, 1280, 837, {1280, 800, 1920 + 320, 121}},
        {"work area offset by a panel", {0, 32, 1920, 1048}, 1280, 800, 1280, 800, {1280, 800, 320, 32 + 124}},
        {"frame larger than screen", {0, 0, 100, 30}, 1280, 800, 1280, 837, {100, 1, 0, 0}},
        {"odd remainder dropped", {0, 0, 1281, 801}, 1280, 800, 1280, 800, {1280, 800, 0, 0}},
        {"negative frame counts as zero", {0, 0, 1920, 1080}, 1280, 800, 1000, 700, {1280, 800, 320, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Placement p = place_main_window(c.work, c.iw, c.ih, c.ow, c.oh);
        EXPECT_EQ(p.inner_width, c.expected.inner_width);
        EXPECT_EQ(p.inner_height, c.expected.inner_height);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(PlaceMainWindow, HoldsPositionAtInt32Max) {
    Placement p = place_main_window(Rect{2147483000, 0, 4000, 100}, 100, 100, 100, 100);
    EXPECT_EQ(p.x, 2147483647);
}

}  // namespace
}  // namespace sormavine

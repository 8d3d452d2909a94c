#include "app/window_icon.h"

#include <algorithm>
#include <cmath>

namespace sormavine {

namespace {

// Coverage of a pixel by a shape given as a signed distance (negative inside),
// with one pixel of anti-aliasing.
double coverage(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

double rounded_square(double x, double y, double half, double radius) {
    double qx = std::abs(x) - (half - radius);
    double qy = std::abs(y) - (half - radius);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Two arcs joined into an "S" stroke: the distance to the nearer arc.
double monogram(double x, double y) {
    const double r = 62.0;
    const double stroke = 26.0;
    auto arc = [&](double cx, double cy, bool upper) {
        double dx = x - cx;
        double dy = y - cy;
        double angle = std::atan2(dy, dx);
        // Upper arc leaves its lower-right quarter open, the lower arc its
        // upper-left quarter, which makes the S.
        bool open = upper ? (angle > 0.0 && angle < M_PI / 2) : (angle < -M_PI / 2);
        if (open) {
            double ex = upper ? cx + r : cx - r;
            double ey = cy;
            double ex2 = cx;
            double ey2 = upper ? cy + r : cy - r;
            return std::min(std::hypot(x - ex, y - ey), std::hypot(x - ex2, y - ey2)) - stroke / 2;
        }
        return std::abs(std::hypot(dx, dy) - r) - stroke / 2;
    };
    return std::min(arc(256, 256 - r, true), arc(256, 256 + r, false));
}

}  // namespace

std::vector<std::uint8_t> window_icon_rgba() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWindowIconSize) * kWindowIconSize * 4);
    for (int py = 0; py < kWindowIconSize; ++py) {
        for (int px = 0; px < kWindowIconSize; ++px) {
            double x = px + 0.5;
            double y = py + 0.5;
            double back = coverage(rounded_square(x - 256, y - 256, 240, 96));
            double mark = coverage(monogram(x, y)) * back;
            // Deep teal background, white monogram.
            double r = 14 * (1 - mark) + 255 * mark;
            double g = 94 * (1 - mark) + 255 * mark;
            double b = 107 * (1 - mark) + 255 * mark;
            auto* p = &pixels[(static_cast<std::size_t>(py) * kWindowIconSize + px) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(r));
            p[1] = static_cast<std::uint8_t>(std::lround(g));
            p[2] = static_cast<std::uint8_t>(std::lround(b));
            p[3] = static_cast<std::uint8_t>(std::lround(255 * back));
        }
    }
    return pixels;
}

}  // namespace sormavine

/* Whether the 4x4 pixels of the root window at (x, y) are all white: how the
   start-up benchmarks see, from outside the program, that a window painted. */
#ifndef SORMAVINE_BENCH_WHITE_SQUARE_H
#define SORMAVINE_BENCH_WHITE_SQUARE_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

static inline int white_square(Display* d, Window root, int x, int y) {
    XImage* img = XGetImage(d, root, x, y, 4, 4, AllPlanes, ZPixmap);
    if (!img) return 0;
    int white = 1;
    for (int i = 0; i < 4 && white; i++)
        for (int j = 0; j < 4 && white; j++)
            if ((XGetPixel(img, i, j) & 0xFFFFFF) != 0xFFFFFF) white = 0;
    XDestroyImage(img);
    return white;
}

#endif

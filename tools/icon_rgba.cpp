// Build-time tool: turns the application icon's 512-pixel drawing into the
// raw pixels the window is given, so that start-up has nothing to draw.
// Usage: icon_rgba ICON.png OUT_DIR
// Writes OUT_DIR/window_icon.rgba (straight RGBA, row-major) and
// OUT_DIR/window_icon.S, which includes it between two symbols.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: icon_rgba ICON.png OUT_DIR\n";
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::cerr << "icon_rgba: " << image.message << "\n";
        return 1;
    }
    if (image.width != 512 || image.height != 512) {
        std::cerr << "icon_rgba: the icon must be 512 x 512 pixels\n";
        png_image_free(&image);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::cerr << "icon_rgba: " << image.message << "\n";
        return 1;
    }
    fs::path out = fs::absolute(argv[2]);
    std::ofstream raw(out / "window_icon.rgba", std::ios::binary | std::ios::trunc);
    raw.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    std::ofstream asm_out(out / "window_icon.S", std::ios::trunc);
    asm_out << "    .section .rodata\n"
            << "    .global sormavine_window_icon_pixels\n"
            << "    .global sormavine_window_icon_pixels_end\n"
            << "    .balign 16\n"
            << "sormavine_window_icon_pixels:\n"
            << "    .incbin \"" << (out / "window_icon.rgba").string() << "\"\n"
            << "sormavine_window_icon_pixels_end:\n"
            << "    .section .note.GNU-stack,\"\",@progbits\n";
    return raw && asm_out ? 0 : 1;
}

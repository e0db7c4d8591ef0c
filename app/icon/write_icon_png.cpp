// Writes the window's icon at one size as a PNG file, for the icon theme
// folders of an installed program: the same drawing as the window's own icon.
// Usage: write_icon_png SIZE FILE

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <stb_image_write.h>

#include "app/icon/window_icon.h"

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: write_icon_png SIZE FILE (SIZE from 1 to 1024)\n");
        return 2;
    }
    const std::vector<std::uint8_t> pixels = tessaron::make_window_icon(size);
    if (stbi_write_png(argv[2], size, size, 4, pixels.data(), size * 4) == 0) {
        std::fprintf(stderr, "write_icon_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

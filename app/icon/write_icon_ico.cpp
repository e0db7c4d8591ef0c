// Writes the window's icon as a Windows icon file holding the given sizes, for
// the Windows program's resources: the same drawing as the window's own icon
// on Linux. Each size is a 32-bit image with its alpha and a mask.
// Usage: write_icon_ico FILE SIZE...

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/icon/little_endian.h"
#include "app/icon/window_icon.h"

namespace {

// A bitmap of the icon: header, colour rows bottom-up in blue, green, red,
// alpha, then the transparency mask (1 bit a pixel, rows of whole 32-bit words).
std::string icon_image(int size)
{
    const std::vector<std::uint8_t> rgba = tessaron::make_window_icon(size);
    const std::uint32_t mask_row = ((static_cast<std::uint32_t>(size) + 31) / 32) * 4;
    std::string out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(size) * 2); // colours and mask together
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(size * size * 4) + mask_row * static_cast<std::uint32_t>(size));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            out += static_cast<char>(p[2]);
            out += static_cast<char>(p[1]);
            out += static_cast<char>(p[0]);
            out += static_cast<char>(p[3]);
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(mask_row, '\0');
        for (int x = 0; x < size; ++x) {
            if (rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] == 0)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
        out += row;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    bool usable = argc >= 3;
    for (const int size : sizes)
        usable = usable && size >= 1 && size <= 256;
    if (!usable) {
        std::fprintf(stderr, "usage: write_icon_ico FILE SIZE... (each SIZE from 1 to 256)\n");
        return 2;
    }
    std::vector<std::string> images;
    for (const int size : sizes)
        images.push_back(icon_image(size));

    std::string out;
    put16(out, 0);
    put16(out, 1); // an icon, not a cursor
    put16(out, static_cast<std::uint32_t>(sizes.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        out += static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]); // 0 stands for 256
        out += static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]);
        out += '\0'; // no palette
        out += '\0';
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images)
        out += image;

    std::ofstream file(argv[1], std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "write_icon_ico: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

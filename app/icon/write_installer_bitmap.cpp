// Writes the picture on the left of the Windows installer's first and last
// pages: the program's icon on the window's background grey, as a 24-bit
// bitmap of the size those pages take (164 × 314 pixels).
// Usage: write_installer_bitmap FILE

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/icon/little_endian.h"
#include "app/icon/window_icon.h"
#include "ui/colours.h"

namespace {

constexpr int width = 164;
constexpr int height = 314;
constexpr int icon_size = 128;
constexpr int icon_top = 56;
// One value serves red, green and blue, as the ground is a pure grey.
constexpr std::uint8_t background = tessaron::colours::to_8_bits(tessaron::colours::window_grey);

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_installer_bitmap FILE\n");
        return 2;
    }
    const std::vector<std::uint8_t> icon = tessaron::make_window_icon(icon_size);
    const int icon_left = (width - icon_size) / 2;
    // Bitmap rows fill whole 4-byte words. 164 pixels take 492 bytes, already a multiple of 4, so
    // nothing is added at this width; another width could need up to 3 bytes.
    constexpr std::uint32_t row_size = (width * 3 + 3) / 4 * 4;
    constexpr std::uint32_t pixels_size = row_size * height;

    std::string out;
    out += "BM";
    // The whole file's size: 14 bytes of file header, 40 of picture header and 492 × 314 = 154488
    // of pixels, 154542 together. The field order from here on is fixed by the format.
    put32(out, 14 + 40 + pixels_size);
    put32(out, 0);
    put32(out, 14 + 40);
    put32(out, 40);
    put32(out, width);
    put32(out, height); // rows bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixels_size);
    put32(out, 3780); // 96 dots per inch
    put32(out, 3780);
    put32(out, 0);
    put32(out, 0);
    // A positive height in the header means the bottom row is stored first, so the picture is
    // walked upwards.
    for (int y = height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            std::uint8_t rgb[3] = {background, background, background};
            // Position within the icon; icon_left is 18, so columns 18 to 145 can show it and the
            // rest stay ground.
            const int ix = x - icon_left;
            const int iy = y - icon_top;
            if (ix >= 0 && ix < icon_size && iy >= 0 && iy < icon_size) {
                const std::uint8_t* p = &icon[(static_cast<std::size_t>(iy) * icon_size + ix) * 4];
                // Blends by alpha, which the icon's colours are not yet multiplied by. Adding 127
                // rounds to nearest: alpha 0 gives exactly the ground and alpha 255 exactly the
                // icon's colour.
                for (int c = 0; c < 3; ++c)
                    rgb[c] = static_cast<std::uint8_t>((p[c] * p[3] + background * (255 - p[3]) + 127) / 255);
            }
            // The format stores blue first.
            row += static_cast<char>(rgb[2]);
            row += static_cast<char>(rgb[1]);
            row += static_cast<char>(rgb[0]);
        }
        row.resize(row_size, '\0');
        out += row;
    }

    std::ofstream file(argv[1], std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Flushing here brings out errors of buffered writes before the exit code is chosen; a file
    // that did not open fails here as well.
    if (!file.flush()) {
        std::fprintf(stderr, "write_installer_bitmap: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

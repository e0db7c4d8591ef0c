/*
 * Checks the drawn window icon by sampling pixels at places scaled to its size, so that one set of
 * rules holds for several sizes.
 */
#include "app/icon/window_icon.h"

#include <utility>

#include <gtest/gtest.h>

namespace tessaron {
namespace {

TEST(WindowIcon, IsASphereOnATransparentGround)
{
    for (const int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> icon = make_window_icon(size);
        ASSERT_EQ(icon.size(), std::size_t(size) * size * 4);
        // Four bytes a pixel, row after row, with alpha last: at size 16 pixel (8, 8) starts at
        // byte (8 * 16 + 8) * 4 = 544.
        auto pixel = [&](int x, int y) { return &icon[(std::size_t(y) * size + x) * 4]; };
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{size - 1, 0}, std::pair{0, size - 1}, std::pair{size - 1, size - 1}})
            EXPECT_EQ(pixel(x, y)[3], 0) << "corner " << x << "," << y;
        EXPECT_EQ(pixel(size / 2, size / 2)[3], 255);
        // Lit side teal: green well above red.
        const std::uint8_t* lit = pixel(size * 3 / 8, size * 3 / 8);
        EXPECT_GT(lit[1], lit[0] + 60);
        // Rim orange: red above green and blue.
        const std::uint8_t* rim = pixel(size - 2, size / 2);
        // At size 16 this is pixel (14, 8), one in from the right edge. Its colour means something
        // only if it is not fully transparent.
        EXPECT_GT(rim[3], 0);
        EXPECT_GT(rim[0], rim[1]);
        EXPECT_GT(rim[0], rim[2]);
        // Soft edge: some partly covered pixels.
        int partial = 0;
        // Starts at the first alpha byte and steps a whole pixel, so colours are not counted.
        for (std::size_t i = 3; i < icon.size(); i += 4)
            partial += icon[i] > 0 && icon[i] < 255;
        EXPECT_GT(partial, 0);
    }
}

} // namespace
} // namespace tessaron

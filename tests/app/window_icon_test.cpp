#include "app/window_icon.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "app/gl_adapter.h"

namespace tessaron {
namespace {

TEST(WindowIcon, IsASphereOnATransparentGround)
{
    for (const int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> icon = make_window_icon(size);
        ASSERT_EQ(icon.size(), std::size_t(size) * size * 4);
        auto pixel = [&](int x, int y) { return &icon[(std::size_t(y) * size + x) * 4]; };
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{size - 1, 0}, std::pair{0, size - 1}, std::pair{size - 1, size - 1}})
            EXPECT_EQ(pixel(x, y)[3], 0) << "corner " << x << "," << y;
        EXPECT_EQ(pixel(size / 2, size / 2)[3], 255);
        // Lit side teal: green well above red.
        const std::uint8_t* lit = pixel(size * 3 / 8, size * 3 / 8);
        EXPECT_GT(lit[1], lit[0] + 60);
        // Rim orange: red above green and blue.
        const std::uint8_t* rim = pixel(size - 2, size / 2);
        EXPECT_GT(rim[3], 0);
        EXPECT_GT(rim[0], rim[1]);
        EXPECT_GT(rim[0], rim[2]);
        // Soft edge: some partly covered pixels.
        int partial = 0;
        for (std::size_t i = 3; i < icon.size(); i += 4)
            partial += icon[i] > 0 && icon[i] < 255;
        EXPECT_GT(partial, 0);
    }
}

// The icon theme's files that the build draws for installing are the window's own icon.
TEST(WindowIcon, InstalledFilesAreTheWindowIconAtEachSize)
{
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string file = std::string(TESSARON_ICON_DIR) + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/tessaron.png";
        SCOPED_TRACE(file);
        int width = 0, height = 0, channels = 0;
        stbi_uc* decoded = stbi_load(file.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
        const std::vector<std::uint8_t> pixels(decoded, decoded + std::size_t(width) * height * 4);
        stbi_image_free(decoded);
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
        EXPECT_EQ(channels, 4);
        EXPECT_TRUE(pixels == make_window_icon(size));
    }
}

TEST(SoftwareRenderer, IsRecognisedByItsName)
{
    struct Case {
        const char* renderer;
        bool software;
    };
    for (const Case c : {
             Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             Case{"Gallium 0.4 on softpipe", true},
             Case{"Software Rasterizer", true},
             Case{"Mesa DRI swrast", true},
             Case{"LLVMPIPE", true},
             Case{"Google SwiftShader", true},
             Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
             Case{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
             Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             Case{"", false},
         }) {
        EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
    }
}

} // namespace
} // namespace tessaron

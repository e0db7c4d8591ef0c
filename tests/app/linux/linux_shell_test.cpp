/*
 * Checks the icon files on disk against the pixels the program makes for its window, size by size.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "app/linux/gl_adapter.h"
#include "app/icon/window_icon.h"

namespace tessaron {
namespace {

// The icon theme's files that the build draws for installing are the window's own icon.
TEST(WindowIcon, InstalledFilesAreTheWindowIconAtEachSize)
{
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string file = std::string(TESSARON_ICON_DIR) + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/tessaron.png";
        SCOPED_TRACE(file);
        int width = 0, height = 0, channels = 0;
        // The last argument forces four channels in the decoded pixels, while channels still
        // reports what the file holds. The check for 4 below therefore proves that the file has
        // alpha.
        stbi_uc* decoded = stbi_load(file.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
        // Copied so that the decoder's buffer can be freed before any check.
        const std::vector<std::uint8_t> pixels(decoded, decoded + std::size_t(width) * height * 4);
        stbi_image_free(decoded);
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
        EXPECT_EQ(channels, 4);
        // A plain comparison keeps a mismatch from printing up to 262144 bytes.
        EXPECT_TRUE(pixels == make_window_icon(size));
    }
}

} // namespace
} // namespace tessaron

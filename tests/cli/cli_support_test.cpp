#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <stb_image.h>

#include "cli/output_files.h"
#include "cli/progress.h"

namespace tessaron {
namespace {

TEST(Png, DecodesBackToTheSamePixels)
{
    const std::int32_t width = 5;
    const std::int32_t height = 3;
    std::vector<std::uint8_t> rgba(width * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const std::vector<std::uint8_t> png = encode_png(rgba, width, height);
    ASSERT_FALSE(png.empty());
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + rgba.size()), rgba);
    stbi_image_free(decoded);
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("tessaron-cli-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                dir = candidate;
        }
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(OutputFileTest, CheckingLeavesNoTraceAndKeepsExistingContents)
{
    const std::filesystem::path fresh = dir / "fresh.png";
    EXPECT_EQ(check_writable(fresh.string()), "");
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const std::filesystem::path existing = dir / "existing.rgba";
    std::ofstream(existing) << "keep";
    EXPECT_EQ(check_writable(existing.string()), "");
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);

    EXPECT_NE(check_writable((dir / "missing" / "x.png").string()), "");
    EXPECT_NE(check_writable(dir.string()), "");
}

TEST_F(OutputFileTest, WritingReplacesTheContents)
{
    const std::filesystem::path file = dir / "out.bin";
    std::ofstream(file) << "a much longer previous content";
    EXPECT_EQ(write_file(file.string(), {1, 2, 3}), "");
    EXPECT_EQ(std::filesystem::file_size(file), 3u);
    EXPECT_NE(write_file((dir / "missing" / "x.bin").string(), {1}), "");
}

TEST(Progress, ShowsTilesPercentElapsedAndTimeLeft)
{
    ProgressSnapshot s;
    s.preparing = false;
    s.tiles_done = 510;
    s.tile_count = 2040;
    s.elapsed_seconds = 30.0;
    EXPECT_EQ(format_progress("single-core", s), "single-core  510/2040 tiles   25.0 %  elapsed 0:30  left 1:30");
    s.tiles_done = 2040;
    EXPECT_EQ(format_progress("single-core", s), "single-core  2040/2040 tiles  100.0 %  elapsed 0:30");
    EXPECT_EQ(format_duration(3723.4), "1:02:03");
}

} // namespace
} // namespace tessaron

/*
 * Renders known workloads and compares the pixels, and the number of rays spent on each tile, with
 * stored values. Most tests run the whole engine on a small image of 24 tiles; one renders three
 * tiles of the standard image directly, without the engine. The rest damage, shorten or swap the
 * input to see that the check names the right tiles and tells a wrong image from an unknown
 * workload.
 */
#include "bench/image_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "bench/benchmark_engine.h"
#include "bench/known_image.h"
#include "bench/sha256.h"
#include "render/camera.h"
#include "render/scene.h"

namespace tessaron {
namespace {

// The small known workload, rendered by the engine.
BenchmarkConfig test_workload(std::int32_t threads)
{
    // These values must equal those of the known workload named "test", or the lookup finds
    // nothing. 192 / 32 gives 6 columns and 108 / 32 rounds up to 4 rows, hence 24 tiles, the
    // bottom row only 12 pixels high.
    BenchmarkConfig config;
    config.width = 192;
    config.height = 108;
    config.samples_per_pixel = 1;
    config.max_depth = 4;
    config.tile_size = 32;
    config.thread_count = threads;
    return config;
}

// Starts a run, polls until it has ended, and only then reads pixels and ray counts. The counts
// are appended in tile order, and only if the caller passes a vector.
std::vector<std::uint8_t> render(const BenchmarkConfig& config, std::vector<std::uint64_t>* rays = nullptr)
{
    BenchmarkEngine engine;
    engine.start(config);
    while (engine.running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::uint8_t> image(engine.framebuffer_size());
    engine.copy_framebuffer(image.data());
    for (std::int32_t i = 0; rays != nullptr && i < engine.tile_count.load(); ++i)
        rays->push_back(engine.tile_rays(i));
    return image;
}

TEST(KnownImages, EachWorkloadIsFoundWhateverItsThreadCount)
{
    struct Case {
        std::int32_t width, height, samples, depth;
        const char* name;
    };
    for (const Case& c :
         {Case{1920, 1080, 128, 50, "standard"}, Case{480, 270, 16, 50, "quick"}, Case{192, 108, 1, 4, "test"}}) {
        // The thread count must not take part in the lookup, since it may not change the image.
        for (const std::int32_t threads : {1, 7}) {
            BenchmarkConfig config = test_workload(threads);
            config.width = c.width;
            config.height = c.height;
            config.samples_per_pixel = c.samples;
            config.max_depth = c.depth;
            const KnownImage* known = find_known_image(config);
            // An assertion that ends the test, because the next lines dereference the pointer.
            ASSERT_NE(known, nullptr) << c.name;
            EXPECT_STREQ(known->name, c.name);
            EXPECT_EQ(known->tiles.size(), make_tiles(c.width, c.height, 32).size()) << c.name;
        }
    }
    BenchmarkConfig other = test_workload(1);
    other.max_depth = 5;
    EXPECT_EQ(find_known_image(other), nullptr);
    // Reset first, so that the tile size is the only difference from the known workload.
    other = test_workload(1);
    other.tile_size = 16;
    EXPECT_EQ(find_known_image(other), nullptr);
}

// The whole standard image takes minutes on many cores, hours on an emulator;
// three of its tiles at the full 128 samples and 50 bounces follow the long
// paths through glass and metal that the small images cut short: the middle
// of the glass sphere, the metal one's reflection of the floor, and a tile of
// the clipped bottom row through a small glass sphere.
TEST(KnownImages, SampledTilesOfTheStandardImageAreTheKnownOnes)
{
    const BenchmarkConfig config;
    const KnownImage& known = *find_known_image(config);
    ASSERT_STREQ(known.name, "standard");
    Scene scene = build_benchmark_scene();
    scene.camera.image_width = known.width;
    scene.camera.image_height = known.height;
    scene.camera.initialise();
    // Full size although three tiles are drawn, because tiles are addressed by their position in
    // the whole image.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(known.width) * known.height * 4);

    // With 60 tiles to a row, tile 1991 is column 11 of row 33, the last row, where 1080 - 1056
    // leaves 24 pixels of height.
    constexpr std::int32_t sampled[] = {566, 1116, 1991};
    std::uint64_t rays[std::size(sampled)] = {};
    {
        // The jthreads join when this block ends, so the results below are complete when read. No
        // lock is needed: each worker writes its own tile and its own element of rays, and i is
        // captured by value because the loop changes it.
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < std::size(sampled); ++i) {
            workers.emplace_back([&, i] {
                const Tile tile = tile_at(sampled[i], known.width, known.height, known.tile_size);
                // The seed comes from the tile index, so neither the thread nor the order of the
                // tiles affects the pixels.
                rays[i] = render_tile(image.data(), known.width, known.height, tile.x, tile.y, tile.width, tile.height,
                                      known.samples_per_pixel, known.max_depth, scene.camera, scene.world,
                                      tile_seed(static_cast<std::uint32_t>(sampled[i])));
            });
        }
    }
    for (std::size_t i = 0; i < std::size(sampled); ++i) {
        const std::int32_t index = sampled[i];
        const Tile tile = tile_at(index, known.width, known.height, known.tile_size);
        const KnownTile& expected = known.tiles[static_cast<std::size_t>(index)];
        EXPECT_EQ(tile_fingerprint(image, known.width, tile), expected.fingerprint) << "tile " << index;
        EXPECT_EQ(rays[i], expected.rays) << "tile " << index;
    }
}

TEST(ImageCheck, TheRenderedImageVerifiesWithTheKnownWorkOfEveryTile)
{
    for (const std::int32_t threads : {1, 3}) {
        std::vector<std::uint64_t> rays;
        const std::vector<std::uint8_t> image = render(test_workload(threads), &rays);
        const KnownImage& known = *find_known_image(test_workload(threads));
        const ImageCheck check = check_image(known, image);
        EXPECT_EQ(check.outcome, Verification::verified);
        EXPECT_TRUE(check.wrong_tiles.empty());
        EXPECT_EQ(check.tile_count, 24);
        EXPECT_EQ(sha256_hex(image), known.image_sha256);
        // Sizes must agree before the loop uses one index for both vectors.
        ASSERT_EQ(rays.size(), known.tiles.size());
        for (std::size_t i = 0; i < rays.size(); ++i)
            EXPECT_EQ(rays[i], known.tiles[i].rays) << "tile " << i;
    }
}

TEST(ImageCheck, NamesExactlyTheTilesThatDiffer)
{
    const BenchmarkConfig config = test_workload(2);
    const std::vector<std::uint8_t> image = render(config);
    const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
    // One byte each: the last pixel's alpha of tile 5, and a middle byte of
    // the clipped tile 23 in the bottom-right corner.
    std::vector<std::uint8_t> altered = image;
    const Tile& a = tiles[5];
    // Offset is (row x width + column) x 4 + channel. Tile 5 starts at (160, 0), so its last pixel
    // is (191, 31) and the byte is 6143 x 4 + 3 = 24575. Flipping a bit changes the byte whatever
    // it held.
    altered[((static_cast<std::size_t>(a.y + a.height - 1) * config.width) + a.x + a.width - 1) * 4 + 3] ^= 0x80;
    const Tile& b = tiles[23];
    altered[((static_cast<std::size_t>(b.y + 5) * config.width) + b.x + 7) * 4 + 1] += 1;

    const ImageCheck check = check_image(config, altered);
    EXPECT_EQ(check.outcome, Verification::wrong);
    EXPECT_EQ(check.wrong_tiles, (std::vector<std::int32_t>{5, 23}));
}

TEST(ImageCheck, AnImageOfTheWrongSizeIsWrongEverywhereAndAnUnknownWorkloadIsUnknown)
{
    const BenchmarkConfig config = test_workload(1);
    std::vector<std::uint8_t> image = render(config);
    // One byte short of 192 x 108 x 4 = 82944 is enough to count all 24 tiles as wrong.
    image.pop_back();
    const ImageCheck short_image = check_image(config, image);
    EXPECT_EQ(short_image.outcome, Verification::wrong);
    EXPECT_EQ(short_image.wrong_tiles.size(), 24u);

    BenchmarkConfig custom = config;
    custom.samples_per_pixel = 2;
    const ImageCheck unknown = check_image(custom, render(custom));
    EXPECT_EQ(unknown.outcome, Verification::unknown);
    EXPECT_TRUE(unknown.wrong_tiles.empty());
}

TEST(ImageCheck, TileFingerprintIsTheHeadOfTheSha256OfItsRows)
{
    // A 3 x 2 image whose tile (1, 0, 2, 2) holds the bytes 0 .. 15 row by row.
    std::vector<std::uint8_t> image(3 * 2 * 4, 0xee);
    // i / 8 is the row and i % 8 the byte within the tile's two pixels; the + 1 skips column 0.
    // Byte 9 lands at (3 + 1) x 4 + 1 = 17. Column 0 keeps 0xee, which would spoil the hash if it
    // were included.
    for (std::uint8_t i = 0; i < 16; ++i)
        image[(static_cast<std::size_t>(i / 8) * 3 + 1) * 4 + i % 8] = i;
    // sha256 of the bytes 00 01 .. 0f begins be45cb2605bf36be.
    EXPECT_EQ(tile_fingerprint(image, 3, Tile{1, 0, 2, 2}), 0xbe45cb2605bf36beu);
}

} // namespace
} // namespace tessaron

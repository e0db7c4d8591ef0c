/*
 * Renders small tiles of the benchmark scene into a guarded buffer and compares the bytes. One
 * Scene is built for the whole suite and shared by its tests, while each test makes its own
 * buffers. The tests check which bytes are written and that a tile comes out the same when it is
 * clipped, rendered apart or rendered on another thread. One test recomputes pixels through
 * ray_colour to pin down the order of random draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "render/camera.h"
#include "render/scene.h"

namespace tessaron {
namespace {

constexpr std::uint8_t sentinel = 0xab;
// A multiple of 4, so image() stays aligned for 32-bit pixels.
constexpr int guard = 64; // bytes before and after the image

// A small image of the benchmark view keeps the tests fast, also under sanitizers.
class RenderTile : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scene = new Scene(build_benchmark_scene());
        scene->camera.image_width = width;
        scene->camera.image_height = height;
        // Has to follow the new size, because the pixel steps are derived from it.
        scene->camera.initialise();
    }
    static void TearDownTestSuite()
    {
        delete scene;
        scene = nullptr;
    }

    // The image with guard bytes around it, all pre-filled with the sentinel.
    // Kept 4-byte aligned as render_tile requires.
    struct Buffer {
        // This comes to (128 + 24 * 16 * 4) / 4 = 416 words, or 1664 bytes. The four bytes of a
        // word are equal, so the fill reads as the sentinel in either byte order.
        std::vector<std::uint32_t> words = std::vector<std::uint32_t>((guard * 2 + width * height * 4) / 4, 0xabababab);
        std::uint8_t* image() { return reinterpret_cast<std::uint8_t*>(words.data()) + guard; }
        const std::uint8_t* all() const { return reinterpret_cast<const std::uint8_t*>(words.data()); }
        std::size_t size() const { return words.size() * 4; }
        // Pixels lie row by row at 4 bytes each: pixel(1, 1) starts at byte 64 + 4 * 25 = 164.
        const std::uint8_t* pixel(int x, int y) const { return all() + guard + 4 * (y * width + x); }
    };

    static void render(Buffer& buffer, int x, int y, int w, int h, int spp, std::uint32_t seed)
    {
        render_tile(buffer.image(), width, height, x, y, w, h, spp, 50, scene->camera, scene->world, seed);
    }

    static constexpr int width = 24;
    static constexpr int height = 16;
    static Scene* scene;
};

Scene* RenderTile::scene = nullptr;

TEST_F(RenderTile, WritesExactlyTheClippedRectangle)
{
    struct Case {
        const char* name;
        int x, y, w, h;
        int x0, y0, x1, y1; // expected written pixels [x0, x1) x [y0, y1)
    };
    // The expected rectangle is the request cut to 24 x 16: from 16, 8 with size 32 it ends at 24,
    // 16. In the far-away case 2147483600 + 100 is past the int maximum of 2147483647, so clipping
    // cannot simply add position and size as ints. Requests with nothing visible use an all-zero
    // rectangle, in which no pixel counts as inside.
    const Case cases[] = {
        {"inside", 4, 2, 8, 8, 4, 2, 12, 10},
        {"clipped at the right and bottom edges", 16, 8, 32, 32, 16, 8, 24, 16},
        {"whole image", 0, 0, width, height, 0, 0, width, height},
        {"zero width", 4, 4, 0, 8, 0, 0, 0, 0},
        {"zero height", 4, 4, 8, 0, 0, 0, 0, 0},
        {"negative size", 4, 4, -3, -3, 0, 0, 0, 0},
        {"right of the image", width, 0, 8, 8, 0, 0, 0, 0},
        {"below the image", 0, height, 8, 8, 0, 0, 0, 0},
        {"far away without overflow", 2147483600, 2147483600, 100, 100, 0, 0, 0, 0},
        {"reaching left of and above the image", -4, -4, 8, 8, 0, 0, 4, 4},
        {"entirely left of the image", -16, 0, 8, 8, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer;
        render(buffer, c.x, c.y, c.w, c.h, 1, 42u);
        for (std::size_t i = 0; i < static_cast<std::size_t>(guard); ++i) {
            ASSERT_EQ(buffer.all()[i], sentinel) << "guard before, byte " << i;
            ASSERT_EQ(buffer.all()[buffer.size() - 1 - i], sentinel) << "guard after, byte " << i;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const std::uint8_t* p = buffer.pixel(x, y);
                if (inside) {
                    // Alpha 255 differs from the sentinel 171 whatever the colour is, so it proves
                    // the pixel was written; a colour byte could match the sentinel by chance.
                    ASSERT_EQ(p[3], 255) << "alpha at " << x << "," << y;
                } else {
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(p[k], sentinel) << "pixel " << x << "," << y << " byte " << k;
                }
            }
        }
    }
}

TEST_F(RenderTile, SameTileAndSeedGiveIdenticalBytes)
{
    Buffer first;
    Buffer second;
    render(first, 2, 3, 12, 10, 2, 7961u);
    render(second, 2, 3, 12, 10, 2, 7961u);
    EXPECT_TRUE(std::equal(first.all(), first.all() + first.size(), second.all()));

    Buffer other_seed;
    render(other_seed, 2, 3, 12, 10, 2, 15880u);
    EXPECT_FALSE(std::equal(first.all(), first.all() + first.size(), other_seed.all()));
}

TEST_F(RenderTile, ClippedTileDrawsLikeTheTileOfItsVisiblePart)
{
    // The generator runs over the visible pixels only, so clipping does not shift the draws.
    Buffer clipped;
    Buffer exact;
    // Only 24 - 16 = 8 columns and 16 - 8 = 8 rows are visible, so both calls cover the same
    // pixels.
    render(clipped, 16, 8, 32, 32, 2, 42u);
    render(exact, 16, 8, 8, 8, 2, 42u);
    EXPECT_TRUE(std::equal(clipped.all(), clipped.all() + clipped.size(), exact.all()));
}

TEST_F(RenderTile, ATileRenderedApartHasTheSameBitsAsInTheImage)
{
    struct Case {
        int x, y, w, h;
        int visible_w, visible_h;
    };
    for (const Case c : {Case{4, 2, 8, 8, 8, 8}, Case{16, 8, 32, 32, 8, 8}, Case{0, 0, width, height, width, height}}) {
        Buffer image;
        render(image, c.x, c.y, c.w, c.h, 2, 4242u);
        // This buffer has the tile's own stride of c.w pixels even where the tile is clipped: in
        // the 32 x 32 case row 1 starts at byte 128, though just 8 pixels of a row are visible.
        // The hidden part is not compared.
        std::vector<std::uint8_t> apart(static_cast<std::size_t>(c.w * c.h * 4), sentinel);
        render_tile_apart(apart.data(), width, height, c.x, c.y, c.w, c.h, 2, 50, scene->camera, scene->world, 4242u);
        for (int y = 0; y < c.visible_h; ++y) {
            for (int x = 0; x < c.visible_w; ++x) {
                ASSERT_TRUE(std::equal(apart.begin() + 4 * (y * c.w + x), apart.begin() + 4 * (y * c.w + x + 1),
                                       image.pixel(c.x + x, c.y + y)))
                    << "pixel " << x << "," << y << " of the tile at " << c.x << "," << c.y;
            }
        }
    }
}

TEST_F(RenderTile, ZeroSamplesGiveOpaqueBlack)
{
    Buffer buffer;
    render(buffer, 0, 0, 4, 3, 0, 42u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::vector<int>(buffer.pixel(x, y), buffer.pixel(x, y) + 4), (std::vector<int>{0, 0, 0, 255}));
}

// Replays the tile's draw order by hand: per pixel in row-major order, per
// sample the vertical jitter first, then the path.
TEST_F(RenderTile, PixelsFollowTheSpecifiedSampleOrder)
{
    constexpr int spp = 3;
    constexpr std::uint32_t seed = 15880u;
    Buffer buffer;
    render(buffer, 10, 6, 2, 2, spp, seed);

    const Camera& camera = scene->camera;
    Rng rng(seed);
    for (int y = 6; y < 8; ++y) {
        for (int x = 10; x < 12; ++x) {
            Vec3 sum;
            for (int s = 0; s < spp; ++s) {
                // Separate statements fix the order of the draws, which C++ would leave open if
                // both calls stood in one expression.
                const double u1 = rng.canonical_double();
                const double u2 = rng.canonical_double();
                const Vec3 target = camera.first_pixel_centre + (x + u2 - 0.5) * camera.pixel_step_across +
                                    (y + u1 - 0.5) * camera.pixel_step_down;
                // The path draws from the same generator, so the number of draws it makes decides
                // where the next sample's jitter starts.
                sum += ray_colour({camera.position, target - camera.position}, scene->world, 50, rng);
            }
            const std::uint8_t* p = buffer.pixel(x, y);
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_EQ(p[0], colour_to_byte(sum.x * (1.0 / spp)));
            EXPECT_EQ(p[1], colour_to_byte(sum.y * (1.0 / spp)));
            EXPECT_EQ(p[2], colour_to_byte(sum.z * (1.0 / spp)));
            EXPECT_EQ(p[3], 255);
        }
    }
}

// Workers share the world (and its materials' reference counts) and write
// disjoint tiles; neither which thread renders a tile nor the order matters.
TEST_F(RenderTile, ConcurrentTilesMatchSequentialRendering)
{
    constexpr int tile = 8;
    constexpr int tiles_across = width / tile;
    constexpr int tile_count = tiles_across * (height / tile);
    const auto render_tile_at = [](Buffer& buffer, int index) {
        // The image holds 3 x 2 tiles. Index 4 lands at x = 4 % 3 * 8 = 8 and y = 4 / 3 * 8 = 8,
        // with seed 4 * 7919 + 42 = 31718, which depends on the index and not on the thread.
        render(buffer, index % tiles_across * tile, index / tiles_across * tile, tile, tile, 2,
               static_cast<std::uint32_t>(index) * 7919u + 42u);
    };

    Buffer sequential;
    for (int i = 0; i < tile_count; ++i)
        render_tile_at(sequential, i);

    Buffer concurrent;
    {
        // The jthread destructors join at the end of this block, so the tiles are finished before
        // the comparison reads the buffer.
        std::vector<std::jthread> workers;
        for (int w = 0; w < 3; ++w)
            workers.emplace_back([&concurrent, &render_tile_at, w] {
                // The workers count down in threes from different starts: 5, 2 and 4, 1 and 3, 0.
                // Each tile is rendered once, in an order unlike the sequential one.
                for (int i = tile_count - 1 - w; i >= 0; i -= 3)
                    render_tile_at(concurrent, i);
            });
    }
    EXPECT_TRUE(std::equal(sequential.all(), sequential.all() + sequential.size(), concurrent.all()));
}

} // namespace
} // namespace tessaron

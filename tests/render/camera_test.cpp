/*
 * Checks the camera's derived geometry, the colour ray_colour returns for a path, the mapping from
 * mean colour to byte, and the seed of a tile index. Expected values are worked out by hand and
 * often listed in tables of cases. The ray tests also compare generator states, because an extra
 * or missing draw would shift the random numbers that follow. A Camera needs its size set before
 * initialise() fills the derived fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "bench/benchmark_engine.h"
#include "render/camera.h"
#include "render/hittable_list.h"
#include "render/material.h"
#include "render/sphere.h"

namespace tessaron {
namespace {

void expect_vec_near(const Vec3& actual, const Vec3& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Camera, DefaultsAreTheBenchmarkInputsWithZeroDerivedFields)
{
    const Camera camera;
    EXPECT_EQ(camera.image_width, 1920);
    EXPECT_EQ(camera.image_height, 1080);
    EXPECT_EQ(camera.vertical_fov, 20.0);
    expect_vec_near(camera.position, {13, 2, 3}, 0.0);
    expect_vec_near(camera.target, {0, 0, 0}, 0.0);
    expect_vec_near(camera.up, {0, 1, 0}, 0.0);
    expect_vec_near(camera.first_pixel_centre, {0, 0, 0}, 0.0);
    expect_vec_near(camera.pixel_step_across, {0, 0, 0}, 0.0);
}

TEST(Camera, BenchmarkViewDerivedValues)
{
    Camera camera;
    camera.initialise();
    // The viewport lies one unit ahead, so its height is 2 * tan(10 degrees) = 0.352654 and its
    // width is that times 1920 / 1080.
    EXPECT_NEAR(camera.viewport_across.length(), 0.626940, 5e-7);
    EXPECT_NEAR(camera.viewport_down.length(), 0.352654, 5e-7);
    expect_vec_near(camera.first_pixel_centre, {11.940478, 2.025967, 3.077036}, 5e-7);
    expect_vec_near(camera.pixel_step_across, {7.34237e-5, 0.0, -3.18169e-4}, 5e-10);
    expect_vec_near(camera.pixel_step_down, {4.71686e-5, -3.22923e-4, 1.08851e-5}, 5e-10);
    EXPECT_EQ(camera.pixel_step_across.y, 0.0);

    // The middle of the image looks straight at the target, one unit ahead.
    const Vec3 w = unit_vector(camera.position - camera.target);
    // Pixel centres are numbered 0 to 1919 and 0 to 1079, so the middle lies between pixels, at
    // 1919 / 2 = 959.5 and 1079 / 2 = 539.5.
    const Vec3 centre = camera.first_pixel_centre + 959.5 * camera.pixel_step_across + 539.5 * camera.pixel_step_down;
    expect_vec_near(centre, camera.position - w, 1e-12);
}

TEST(Camera, ReinitialisingForAnotherSizeKeepsTheView)
{
    Camera camera;
    camera.image_width = 384;
    camera.image_height = 216;
    camera.initialise();
    // 384 x 216 has the same 16:9 shape as the default, so the viewport keeps its width while the
    // pixel steps become five times as long.
    EXPECT_NEAR(camera.viewport_across.length(), 0.626940, 5e-7);
    const Vec3 centre = camera.first_pixel_centre + 191.5 * camera.pixel_step_across + 107.5 * camera.pixel_step_down;
    expect_vec_near(centre, camera.position - unit_vector(camera.position), 1e-12);
}

TEST(RayColour, SkyDependsOnlyOnDirection)
{
    struct Case {
        Vec3 direction;
        Vec3 colour;
    };
    // The colour blends white with {0.5, 0.7, 1.0}, weighted by (y + 1) / 2 of the unit direction.
    // Level rays have weight 0.5; {0, -0.01, 0} normalises to straight down and is fully white.
    const Case cases[] = {
        {{0, 1, 0}, {0.5, 0.7, 1.0}}, {{0, 250, 0}, {0.5, 0.7, 1.0}}, {{0, -1, 0}, {1, 1, 1}},
        {{0, -0.01, 0}, {1, 1, 1}},   {{1, 0, 0}, {0.75, 0.85, 1.0}}, {{0, 0, -42}, {0.75, 0.85, 1.0}},
    };
    const HittableList empty;
    for (const Case& c : cases) {
        Rng rng(1u);
        const Vec3 colour = ray_colour({{3, 4, 5}, c.direction}, empty, 50, rng);
        expect_vec_near(colour, c.colour, 1e-15);
        EXPECT_EQ(colour.z, 1.0);
        EXPECT_EQ(rng, Rng(1u));
    }
}

// Looking down -z from the origin at a perfect mirror, inside a large light:
// the path bounces once off the mirror and ends on the light behind the eye.
TEST(RayColour, LightTimesAttenuationsAlongThePath)
{
    HittableList world;
    world.add(std::make_shared<Sphere>(Vec3{0, 0, -5}, 1.0, std::make_shared<Metal>(Vec3{0.5, 0.25, 0.75}, 0.0)));
    world.add(std::make_shared<Sphere>(Vec3{0, 0, 0}, 100.0, std::make_shared<Emissive>(Vec3{2, 3, 4})));
    const Ray forward{{0, 0, 0}, {0, 0, -1}};
    const Ray backward{{0, 0, 0}, {0, 0, 1}};

    struct Case {
        Ray ray;
        int depth;
        Vec3 colour;
        int unit_vectors_drawn;
    };
    // The mirror path gives {2, 3, 4} times {0.5, 0.25, 0.75} = {1, 0.75, 3} and needs depth 2. At
    // depth 1 the bounce still draws its vector, but the light is not reached, so the result is
    // black.
    const Case cases[] = {
        {forward, 50, {1, 0.75, 3}, 1}, {forward, 2, {1, 0.75, 3}, 1}, {forward, 1, {0, 0, 0}, 1},
        {forward, 0, {0, 0, 0}, 0},     {forward, -3, {0, 0, 0}, 0},   {backward, 1, {2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth);
        Rng rng(9u);
        Rng replay(9u);
        for (int i = 0; i < c.unit_vectors_drawn; ++i)
            replay.random_unit_vector();
        expect_vec_near(ray_colour(c.ray, world, c.depth, rng), c.colour, 1e-15);
        EXPECT_EQ(rng, replay);
    }
}

TEST(PixelMapping, GammaTwoClampedBytes)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double mean;
        int byte;
    };
    // The byte is 256 times the square root, cut to an integer and held within 0 to 255: 0.25
    // gives 0.5 * 256 = 128, and 0.9922 gives 254.9996, hence 254. At 1.0 the product is 256, so
    // the upper clamp applies.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {-1.0, 0},
        {-inf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1.0 / 65536.0, 1},
        {0.25, 128},
        {0.9922, 254},
        {(255.0 / 256.0) * (255.0 / 256.0), 255},
        {0.999, 255},
        {1.0, 255},
        {7.5, 255},
        {inf, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colour_to_byte(c.mean), c.byte) << "mean " << c.mean;
}

TEST(TileSeed, FirstTilesOfTheRunAndWraparound)
{
    EXPECT_EQ(tile_seed(0), 42u);
    EXPECT_EQ(tile_seed(1), 7961u);
    EXPECT_EQ(tile_seed(2), 15880u);
    EXPECT_EQ(tile_seed(2039), 2039u * 7919u + 42u);
    // 1000000 * 7919 + 42 = 7919000042 does not fit in 32 bits, so the seed is that value less
    // 2^32, which is 3624032746.
    EXPECT_EQ(tile_seed(1000000), static_cast<std::uint32_t>(1000000ull * 7919ull + 42ull));
}

} // namespace
} // namespace tessaron

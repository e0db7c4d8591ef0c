#pragma once

#include <cstdint>

#include "render/hittable.h"
#include "render/rng.h"
#include "render/vec3.h"

namespace tessaron {

// Pinhole camera; the viewport stands at distance 1 in front of the eye.
struct Camera {
    std::int32_t image_width = 1920;
    std::int32_t image_height = 1080;
    double vertical_fov = 20.0; // degrees
    Vec3 position{13.0, 2.0, 3.0};
    Vec3 target{0.0, 0.0, 0.0};
    Vec3 up{0.0, 1.0, 0.0};

    // Derived by initialise().
    Vec3 viewport_across;
    Vec3 viewport_down;
    Vec3 pixel_step_across;
    Vec3 pixel_step_down;
    Vec3 first_pixel_centre;

    void initialise();
};

// The light arriving backwards along ray, with depth bounces still allowed.
Vec3 ray_colour(const Ray& ray, const Hittable& world, std::int32_t depth, Rng& rng);

// Renders the tile (clipped to the image) into an RGBA8 framebuffer whose
// address is 4-byte aligned. Each pixel is published with one relaxed 32-bit
// atomic store, so a reader copying concurrently with relaxed loads sees whole
// pixels. Allocates nothing; bytes outside the tile are left untouched.
// Returns the rays traced (each one tested against the whole world): the
// tile's work, the same on every machine.
std::uint64_t render_tile(std::uint8_t* framebuffer, std::int32_t image_width, std::int32_t image_height,
                          std::int32_t tile_x, std::int32_t tile_y, std::int32_t tile_width, std::int32_t tile_height,
                          std::int32_t samples_per_pixel, std::int32_t max_depth, const Camera& camera,
                          const Hittable& world, std::uint32_t seed);

// The same pixels, the same bits, into a buffer of the tile's own: its rows
// one after the other, tile_width pixels each, the top-left pixel first. For
// a worker that checks what it rendered before anyone else can touch it.
std::uint64_t render_tile_apart(std::uint8_t* tile_pixels, std::int32_t image_width, std::int32_t image_height,
                                std::int32_t tile_x, std::int32_t tile_y, std::int32_t tile_width,
                                std::int32_t tile_height, std::int32_t samples_per_pixel, std::int32_t max_depth,
                                const Camera& camera, const Hittable& world, std::uint32_t seed);

// One linear channel mean to its gamma-2 byte: NaN and non-positive give 0.
std::uint8_t colour_to_byte(double mean);

} // namespace tessaron

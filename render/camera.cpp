#include "render/camera.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/floating_point_mode.h"
#include "render/material.h"
#include "render/portable_tan.h"

namespace tessaron {

static_assert(std::endian::native == std::endian::little, "pixels are packed red-first in memory");
// Every double operation is rounded to double as it happens, as on SSE2; an
// x87 build would keep extra bits in registers and change the image.
static_assert(FLT_EVAL_METHOD == 0, "the image needs floating point evaluated in its own precision");

namespace {

// Rounding to nearest, subnormal numbers kept, exceptions masked: the
// processor's default. A thread inherits its creator's mode, and a library
// loaded into the window program could have set another one (flush-to-zero,
// say), which would change the image; render_tile works in this mode whatever
// it was called in, and restores the caller's afterwards.
class DefaultFloatingPointMode {
public:
    DefaultFloatingPointMode() : saved_(read_floating_point_mode())
    {
        set_floating_point_mode(default_floating_point_mode);
    }
    ~DefaultFloatingPointMode() { set_floating_point_mode(saved_); }
    DefaultFloatingPointMode(const DefaultFloatingPointMode&) = delete;
    DefaultFloatingPointMode& operator=(const DefaultFloatingPointMode&) = delete;

private:
    FloatingPointMode saved_;
};

Vec3 trace(const Ray& ray, const Hittable& world, std::int32_t depth, Rng& rng, std::uint64_t& rays)
{
    if (depth <= 0)
        return {};

    ++rays;
    HitRecord record;
    if (!world.intersect(ray, HitRange{0.001, 1e30}, record)) {
        const double a = 0.5 * (unit_vector(ray.direction).y + 1.0);
        return (1.0 - a) * Vec3{1.0, 1.0, 1.0} + a * Vec3{0.5, 0.7, 1.0};
    }

    const Vec3 emitted = record.material->emission();
    Vec3 attenuation{};
    Ray scattered{};
    if (record.material->scatter(ray, record, attenuation, scattered, rng))
        return emitted + attenuation * trace(scattered, world, depth - 1, rng, rays);
    return emitted;
}

} // namespace

void Camera::initialise()
{
    const double h = portable_tan(vertical_fov * std::numbers::pi / 360.0);
    const double viewport_height = 2.0 * h;
    const double viewport_width = viewport_height * image_width / image_height;

    const Vec3 w = unit_vector(position - target);
    const Vec3 u = unit_vector(cross(up, w));
    const Vec3 v = cross(w, u);

    viewport_across = viewport_width * u;
    viewport_down = viewport_height * -v;
    pixel_step_across = viewport_across / image_width;
    pixel_step_down = viewport_down / image_height;
    first_pixel_centre =
        position - w - viewport_across / 2.0 - viewport_down / 2.0 + (pixel_step_across + pixel_step_down) / 2.0;
}

Vec3 ray_colour(const Ray& ray, const Hittable& world, std::int32_t depth, Rng& rng)
{
    std::uint64_t rays = 0;
    return trace(ray, world, depth, rng, rays);
}

std::uint8_t colour_to_byte(double mean)
{
    double g = mean > 0.0 ? std::sqrt(mean) : 0.0;
    g = std::clamp(g, 0.0, 0.999);
    return static_cast<std::uint8_t>(static_cast<int>(256.0 * g));
}

namespace {

// The pixels of a tile, each handed to store(x, y, pixel) as it is finished:
// the one loop behind both ways of writing them out.
template <typename Store>
std::uint64_t render_pixels(std::int32_t image_width, std::int32_t image_height, std::int32_t tile_x,
                            std::int32_t tile_y, std::int32_t tile_width, std::int32_t tile_height,
                            std::int32_t samples_per_pixel, std::int32_t max_depth, const Camera& camera,
                            const Hittable& world, std::uint32_t seed, Store store)
{
    const DefaultFloatingPointMode mode;
    Rng rng(seed);
    std::uint64_t rays = 0;
    // The sums are formed in 64 bits so that a far-off tile cannot overflow.
    const auto x_end =
        static_cast<std::int32_t>(std::min<std::int64_t>(image_width, std::int64_t{tile_x} + tile_width));
    const auto y_end =
        static_cast<std::int32_t>(std::min<std::int64_t>(image_height, std::int64_t{tile_y} + tile_height));
    // A tile reaching left of or above the image would write before the buffer.
    tile_x = std::max(tile_x, 0);
    tile_y = std::max(tile_y, 0);
    const double scale = 1.0 / samples_per_pixel;

    for (std::int32_t y = tile_y; y < y_end; ++y) {
        for (std::int32_t x = tile_x; x < x_end; ++x) {
            Vec3 sum{};
            for (std::int32_t s = 0; s < samples_per_pixel; ++s) {
                const double u1 = rng.canonical_double(); // vertical offset first
                const double u2 = rng.canonical_double();
                const Vec3 sample = camera.first_pixel_centre + (x + u2 - 0.5) * camera.pixel_step_across +
                                    (y + u1 - 0.5) * camera.pixel_step_down;
                const Ray ray{camera.position, sample - camera.position};
                sum += trace(ray, world, max_depth, rng, rays);
            }
            // Bytes in memory order red, green, blue, alpha.
            const std::uint32_t r = colour_to_byte(sum.x * scale);
            const std::uint32_t g = colour_to_byte(sum.y * scale);
            const std::uint32_t b = colour_to_byte(sum.z * scale);
            store(x, y, r | (g << 8) | (b << 16) | (0xffu << 24));
        }
    }
    return rays;
}

} // namespace

std::uint64_t render_tile(std::uint8_t* framebuffer, std::int32_t image_width, std::int32_t image_height,
                          std::int32_t tile_x, std::int32_t tile_y, std::int32_t tile_width, std::int32_t tile_height,
                          std::int32_t samples_per_pixel, std::int32_t max_depth, const Camera& camera,
                          const Hittable& world, std::uint32_t seed)
{
    return render_pixels(image_width, image_height, tile_x, tile_y, tile_width, tile_height, samples_per_pixel,
                         max_depth, camera, world, seed, [&](std::int32_t x, std::int32_t y, std::uint32_t pixel) {
                             auto* word = reinterpret_cast<std::uint32_t*>(framebuffer + 4 * (y * image_width + x));
                             std::atomic_ref<std::uint32_t>(*word).store(pixel, std::memory_order_relaxed);
                         });
}

std::uint64_t render_tile_apart(std::uint8_t* tile_pixels, std::int32_t image_width, std::int32_t image_height,
                                std::int32_t tile_x, std::int32_t tile_y, std::int32_t tile_width,
                                std::int32_t tile_height, std::int32_t samples_per_pixel, std::int32_t max_depth,
                                const Camera& camera, const Hittable& world, std::uint32_t seed)
{
    const std::int32_t left = std::max(tile_x, 0);
    const std::int32_t top = std::max(tile_y, 0);
    return render_pixels(image_width, image_height, tile_x, tile_y, tile_width, tile_height, samples_per_pixel,
                         max_depth, camera, world, seed, [&](std::int32_t x, std::int32_t y, std::uint32_t pixel) {
                             std::memcpy(tile_pixels + 4 * ((y - top) * tile_width + (x - left)), &pixel, sizeof pixel);
                         });
}

} // namespace tessaron

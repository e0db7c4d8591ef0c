#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/camera.h"
#include "render/material.h"
#include "render/scene.h"
#include "render/sphere.h"

namespace tessaron {
namespace {

const Scene& benchmark_scene()
{
    static const Scene scene = build_benchmark_scene();
    return scene;
}

// Camera rays through a spread of pixel centres of the benchmark view.
std::vector<Ray> camera_rays(int count)
{
    const Camera& camera = benchmark_scene().camera;
    std::vector<Ray> rays;
    Rng rng(1u);
    for (int i = 0; i < count; ++i) {
        const double x = rng.canonical_double() * camera.image_width;
        const double y = rng.canonical_double() * camera.image_height;
        const Vec3 target = camera.first_pixel_centre + x * camera.pixel_step_across + y * camera.pixel_step_down;
        rays.push_back({camera.position, target - camera.position});
    }
    return rays;
}

// One ray against one sphere through the virtual interface, as the list calls it.
void BM_SphereIntersect(benchmark::State& state)
{
    const bool hits = state.range(0) != 0;
    const Sphere sphere({0, 1, 0}, 1.0, std::make_shared<Lambertian>(Vec3{0.5, 0.5, 0.5}));
    const Hittable& object = sphere;
    const Ray ray{{13, 2, 3}, hits ? Vec3{-13, -1, -3} : Vec3{-13, 5, -3}};
    HitRecord record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.intersect(ray, HitRange{0.001, 1e30}, record));
        benchmark::ClobberMemory();
    }
    state.SetLabel(hits ? "hit" : "miss");
}
BENCHMARK(BM_SphereIntersect)->Arg(0)->Arg(1);

void BM_WorldIntersect(benchmark::State& state)
{
    const Scene& scene = benchmark_scene();
    const std::vector<Ray> rays = camera_rays(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        HitRecord record;
        benchmark::DoNotOptimize(scene.world.intersect(rays[i], HitRange{0.001, 1e30}, record));
        i = (i + 1) % rays.size();
    }
    state.counters["spheres"] = static_cast<double>(scene.world.objects.size());
}
BENCHMARK(BM_WorldIntersect);

// One jittered camera sample followed to the end of its path; the generator
// runs on from sample to sample as within a tile, over a sweep of pixels.
void BM_CameraSample(benchmark::State& state)
{
    const Scene& scene = benchmark_scene();
    const Camera& camera = scene.camera;
    Rng rng(42u);
    std::int64_t pixel = 0;
    for (auto _ : state) {
        const auto x = static_cast<std::int32_t>(pixel % camera.image_width);
        const auto y = static_cast<std::int32_t>(pixel / camera.image_width % camera.image_height);
        const double u1 = rng.canonical_double();
        const double u2 = rng.canonical_double();
        const Vec3 target = camera.first_pixel_centre + (x + u2 - 0.5) * camera.pixel_step_across +
                            (y + u1 - 0.5) * camera.pixel_step_down;
        benchmark::DoNotOptimize(ray_colour({camera.position, target - camera.position}, scene.world, 50, rng));
        pixel += 1973; // stride through the image
    }
}
BENCHMARK(BM_CameraSample);

// A 32 x 32 tile in the middle of the benchmark image at 8 samples per pixel.
void BM_RenderTile(benchmark::State& state)
{
    const Scene& scene = benchmark_scene();
    std::vector<std::uint32_t> framebuffer(1920 * 1080);
    auto* bytes = reinterpret_cast<std::uint8_t*>(framebuffer.data());
    for (auto _ : state) {
        render_tile(bytes, 1920, 1080, 960, 512, 32, 32, 8, 50, scene.camera, scene.world, 1000u);
        benchmark::ClobberMemory();
    }
    state.counters["samples"] = 32 * 32 * 8;
}
BENCHMARK(BM_RenderTile)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaron

BENCHMARK_MAIN();

// The deepest path that a run may follow, on a worker of the engine's pool:
// the stack it takes, measured, against the stack the system gave the worker.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "bench/thread_pool.h"
#include "bench/workloads.h"
#include "render/camera.h"
#include "render/material.h"
#include "render/sphere.h"
#include "tests/bench/thread_stack.h"

namespace tessaron {
namespace {

// A diffuse sphere around the eye: every path bounces until its depth runs
// out. Each intersection notes where the stack stands.
class StackProbe final : public Hittable {
public:
    bool intersect(const Ray& ray, const HitRange& range, HitRecord& record) const override
    {
        const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (calls == 0)
            first = frame;
        lowest = std::min(lowest, frame);
        ++calls;
        return sphere.intersect(ray, range, record);
    }

    Sphere sphere{Vec3{0.0, 0.0, 0.0}, 1000.0, std::make_shared<Lambertian>(Vec3{0.5, 0.5, 0.5})};
    mutable std::int64_t calls = 0;
    mutable std::uintptr_t first = 0;
    mutable std::uintptr_t lowest = std::numeric_limits<std::uintptr_t>::max();
};

TEST(PathDepth, TheDeepestPathTakesAQuarterOfAWorkersStackAtMost)
{
    StackProbe probe;
    std::size_t stack = 0;
    {
        ThreadPool pool(1);
        pool.enqueue([&] {
            stack = testing_support::current_thread_stack_bytes();
            Rng rng(42);
            ray_colour(Ray{Vec3{0.0, 0.0, 0.0}, Vec3{1.0, 0.2, 0.1}}, probe, max_path_depth, rng);
        });
        pool.wait_idle();
    }
    ASSERT_EQ(probe.calls, max_path_depth);
    const std::uintptr_t used = probe.first - probe.lowest;
    const double per_bounce = static_cast<double>(used) / static_cast<double>(probe.calls - 1);
    std::printf("stack per bounce %.1f bytes; %d bounces take %zu bytes of the worker's %zu\n", per_bounce,
                max_path_depth, static_cast<std::size_t>(used), stack);
    ASSERT_GT(stack, 0u);
    EXPECT_LE(used * 4, stack);
}

} // namespace
} // namespace tessaron

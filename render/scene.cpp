#include "render/scene.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "render/material.h"
#include "render/rng.h"
#include "render/sphere.h"

namespace tessaron {

namespace {

// Gives every object and every material cache lines of its own. The workers
// write the materials' reference counts at every hit; a sphere's centre in
// the same line as one of them would be fetched anew by the other cores at
// every test. That cost depended on where the heap happened to put the
// objects, and so differed from one process to another (the window against
// the runner) for the very same work.
template <class T>
struct OwnCacheLines {
    using value_type = T;
    static constexpr std::size_t line = 64;

    OwnCacheLines() = default;
    template <class U>
    OwnCacheLines(const OwnCacheLines<U>&) noexcept
    {}
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = (n * sizeof(T) + line - 1) / line * line;
        return static_cast<T*>(::operator new (bytes, std::align_val_t{line}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t{line}); }
    template <class U>
    friend bool operator==(const OwnCacheLines&, const OwnCacheLines<U>&) noexcept
    {
        return true;
    }
};

// Shared ownership as make_shared gives it, the object and its count in one
// allocation, in cache lines of its own.
template <class T, class... Args>
std::shared_ptr<T> make_alone(Args&&... args)
{
    return std::allocate_shared<T>(OwnCacheLines<T>{}, std::forward<Args>(args)...);
}

void add_sphere(Scene& scene, Vec3 centre, double radius, std::shared_ptr<const Material> material)
{
    scene.world.add(make_alone<Sphere>(centre, radius, std::move(material)));
}

// Strictly farther than 0.9 from the spot of a large sphere.
bool clear_of(double cx, double cz, double sx) { return std::sqrt((cx - sx) * (cx - sx) + cz * cz) > 0.9; }

} // namespace

Scene build_benchmark_scene()
{
    Scene scene;
    add_sphere(scene, {0.0, -1000.0, 0.0}, 1000.0,
               make_alone<CheckerBoard>(Vec3{0.9, 0.9, 0.9}, Vec3{0.2, 0.2, 0.2}, 1.0));

    Rng rng(42);
    for (int a = -11; a < 11; ++a) {
        for (int b = -11; b < 11; ++b) {
            const double choose = rng.canonical_double();
            const double cz = b + 0.9 * rng.canonical_double(); // z before x
            const double cx = a + 0.9 * rng.canonical_double();
            if (!clear_of(cx, cz, 4.0) || !clear_of(cx, cz, 0.0) || !clear_of(cx, cz, -4.0))
                continue;

            const Vec3 centre{cx, 0.2, cz};
            if (choose < 0.65) {
                const double r1 = rng.canonical_double();
                const double r2 = rng.canonical_double();
                const double r3 = rng.canonical_double();
                const double r4 = rng.canonical_double();
                const double r5 = rng.canonical_double();
                const double r6 = rng.canonical_double();
                add_sphere(scene, centre, 0.2, make_alone<Lambertian>(Vec3{r3 * r6, r2 * r5, r1 * r4}));
            } else if (choose < 0.85) {
                const double g1 = rng.canonical_double();
                const double g2 = rng.canonical_double();
                const double g3 = rng.canonical_double();
                const double h = rng.canonical_double();
                const Vec3 albedo{0.5 + 0.5 * g3, 0.5 + 0.5 * g2, 0.5 + 0.5 * g1};
                add_sphere(scene, centre, 0.2, make_alone<Metal>(albedo, 0.5 * h));
            } else {
                add_sphere(scene, centre, 0.2, make_alone<Dielectric>(1.5));
            }
        }
    }

    add_sphere(scene, {0.0, 1.0, 0.0}, 1.0, make_alone<Dielectric>(1.5));
    add_sphere(scene, {-4.0, 1.0, 0.0}, 1.0, make_alone<Lambertian>(Vec3{0.4, 0.2, 0.1}));
    add_sphere(scene, {4.0, 1.0, 0.0}, 1.0, make_alone<Metal>(Vec3{0.7, 0.6, 0.5}, 0.0));
    add_sphere(scene, {0.0, 3.5, -2.0}, 0.5, make_alone<Emissive>(Vec3{4.0, 2.0, 0.5}));

    scene.camera = Camera{};
    scene.camera.image_width = 1920;
    scene.camera.image_height = 1080;
    scene.camera.vertical_fov = 20.0;
    scene.camera.position = {13.0, 2.0, 3.0};
    scene.camera.target = {0.0, 0.0, 0.0};
    scene.camera.up = {0.0, 1.0, 0.0};
    scene.camera.initialise();
    return scene;
}

} // namespace tessaron

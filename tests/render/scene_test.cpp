/*
 * Checks the scene that build_benchmark_scene() returns, mostly value by value. The fixture builds
 * one scene for the whole suite, and its tests only read it. Objects are found by position: the
 * ground at 0, the small spheres at 1 to 477, three large spheres at 478 to 480 and the light at
 * 481. Some tests compare fixed numbers, while the replay runs the same random draws again and
 * derives the small spheres from them, so both the order of the draws and the order of the objects
 * are pinned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "render/material.h"
#include "render/scene.h"
#include "render/sphere.h"

namespace tessaron {
namespace {

// The reference points into the scene's own object, so it must not outlive the scene. The
// bounds-checked at() turns a bad index into an exception, which GoogleTest reports as a failure.
const Sphere& sphere_at(const Scene& scene, std::size_t index)
{
    const auto* sphere = dynamic_cast<const Sphere*>(scene.world.objects.at(index).get());
    EXPECT_NE(sphere, nullptr) << "object " << index;
    return *sphere;
}

// Gives null when the material is of another type, so the tests use it both to ask for the type
// and to reach the fields. The sphere keeps ownership.
template <typename M>
const M* material_of(const Sphere& sphere)
{
    return dynamic_cast<const M*>(sphere.material.get());
}

// Compares with no tolerance, so even a change in the order of the arithmetic that alters the last
// bit shows up. The expectations are not fatal, so one call can report all three components.
void expect_vec_eq(const Vec3& actual, const Vec3& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

class BenchmarkScene : public testing::Test {
protected:
    // Runs once, before the suite's first test, which saves a build per test. A test that changed
    // the scene would change it for those after it.
    static void SetUpTestSuite() { scene = new Scene(build_benchmark_scene()); }
    static void TearDownTestSuite()
    {
        delete scene;
        scene = nullptr;
    }
    // Static because the suite's set-up and tear-down are static functions, with no fixture object
    // to hold it.
    static Scene* scene;
};

Scene* BenchmarkScene::scene = nullptr;

TEST(Scene, DefaultIsEmptyWithDefaultCamera)
{
    const Scene scene;
    EXPECT_TRUE(scene.world.objects.empty());
    EXPECT_EQ(scene.camera.image_width, 1920);
    // No initialise() has been called here; CameraIsTheBenchmarkView compares the scene's camera
    // with one that has had it.
    EXPECT_EQ(scene.camera.first_pixel_centre.x, 0.0);
}

TEST_F(BenchmarkScene, GroundAndLargeSpheresInOrder)
{
    // Fatal, because the fixed indices below rely on it: 1 ground + 477 small + 3 large + 1 light
    // = 482.
    ASSERT_EQ(scene->world.objects.size(), 482u);

    const Sphere& ground = sphere_at(*scene, 0);
    expect_vec_eq(ground.centre, {0, -1000, 0});
    EXPECT_EQ(ground.radius, 1000.0);
    const auto* checker = material_of<CheckerBoard>(ground);
    ASSERT_NE(checker, nullptr);
    expect_vec_eq(checker->even_colour, {0.9, 0.9, 0.9});
    expect_vec_eq(checker->odd_colour, {0.2, 0.2, 0.2});
    EXPECT_EQ(checker->scale, 1.0);

    const Sphere& glass = sphere_at(*scene, 478);
    expect_vec_eq(glass.centre, {0, 1, 0});
    EXPECT_EQ(glass.radius, 1.0);
    ASSERT_NE(material_of<Dielectric>(glass), nullptr);
    EXPECT_EQ(material_of<Dielectric>(glass)->refractive_index, 1.5);

    const Sphere& diffuse = sphere_at(*scene, 479);
    expect_vec_eq(diffuse.centre, {-4, 1, 0});
    EXPECT_EQ(diffuse.radius, 1.0);
    ASSERT_NE(material_of<Lambertian>(diffuse), nullptr);
    expect_vec_eq(material_of<Lambertian>(diffuse)->albedo, {0.4, 0.2, 0.1});

    const Sphere& metal = sphere_at(*scene, 480);
    expect_vec_eq(metal.centre, {4, 1, 0});
    EXPECT_EQ(metal.radius, 1.0);
    ASSERT_NE(material_of<Metal>(metal), nullptr);
    expect_vec_eq(material_of<Metal>(metal)->albedo, {0.7, 0.6, 0.5});
    EXPECT_EQ(material_of<Metal>(metal)->roughness, 0.0);

    const Sphere& light = sphere_at(*scene, 481);
    expect_vec_eq(light.centre, {0, 3.5, -2});
    EXPECT_EQ(light.radius, 0.5);
    ASSERT_NE(material_of<Emissive>(light), nullptr);
    expect_vec_eq(material_of<Emissive>(light)->colour, {4, 2, 0.5});
    // Read through the base material this time, so the light's colour is checked as a caller that
    // doesn't know the type gets it.
    expect_vec_eq(light.material->emission(), {4, 2, 0.5});
}

TEST_F(BenchmarkScene, SmallSpheresCheckValues)
{
    // Comes from cell (-11, -11), as x = -11 + 0.9 * 0.7797 = -10.298 shows. The second sphere is
    // from cell (-11, -10): the z cell moves first.
    const Sphere& first = sphere_at(*scene, 1);
    expect_vec_eq(first.centre, {-10.298278102148604, 0.2, -10.834908690895968});
    EXPECT_EQ(first.radius, 0.2);
    const auto* metal = material_of<Metal>(first);
    ASSERT_NE(metal, nullptr);
    expect_vec_eq(metal->albedo, {0.5499874602719204, 0.7229163787742167, 0.7984250807900282});
    EXPECT_EQ(metal->roughness, 0.22962444392709103);

    const Sphere& second = sphere_at(*scene, 2);
    expect_vec_eq(second.centre, {-10.414200373916593, 0.2, -9.871419867025455});
    EXPECT_NE(material_of<Lambertian>(second), nullptr);

    // The last small sphere, just before the large glass one at 478.
    EXPECT_NE(material_of<Dielectric>(sphere_at(*scene, 477)), nullptr);
}

TEST_F(BenchmarkScene, SmallSpheresMaterialCountsAndRanges)
{
    int lambertian = 0, metal = 0, dielectric = 0;
    for (std::size_t i = 1; i <= 477; ++i) {
        const Sphere& sphere = sphere_at(*scene, i);
        EXPECT_EQ(sphere.radius, 0.2);
        EXPECT_EQ(sphere.centre.y, 0.2);
        if (const auto* m = material_of<Lambertian>(sphere)) {
            ++lambertian;
            for (const double c : {m->albedo.x, m->albedo.y, m->albedo.z}) {
                // A diffuse component is the product of two draws from [0, 1), so it stays in that
                // range. The metal's is 0.5 + 0.5 * draw, which gives the higher floor below.
                EXPECT_GE(c, 0.0);
                EXPECT_LT(c, 1.0);
            }
        } else if (const auto* m = material_of<Metal>(sphere)) {
            ++metal;
            EXPECT_GE(m->roughness, 0.0);
            EXPECT_LT(m->roughness, 0.5);
            for (const double c : {m->albedo.x, m->albedo.y, m->albedo.z}) {
                EXPECT_GE(c, 0.5);
                EXPECT_LT(c, 1.0);
            }
        } else if (const auto* m = material_of<Dielectric>(sphere)) {
            ++dielectric;
            EXPECT_EQ(m->refractive_index, 1.5);
        } else {
            ADD_FAILURE() << "small sphere " << i << " has an unexpected material";
        }
    }
    // The three counts add up to the 477 small spheres. They are exact for this seed; a draw added
    // or dropped in the builder would shift the later choices.
    EXPECT_EQ(lambertian, 303);
    EXPECT_EQ(metal, 102);
    EXPECT_EQ(dielectric, 72);
}

TEST_F(BenchmarkScene, EveryObjectAndMaterialIsOwnedOnce)
{
    for (std::size_t i = 0; i < scene->world.objects.size(); ++i) {
        // Held by reference, since a copy of the shared pointer would itself raise the count to 2.
        const auto& object = scene->world.objects[i];
        EXPECT_EQ(object.use_count(), 1) << "object " << i;
        EXPECT_EQ(sphere_at(*scene, i).material.use_count(), 1) << "material of object " << i;
    }
}

// An independent replay of the cell loop with the same generator: which cells
// are skipped, what every small sphere is, and how many 32-bit draws it takes.
TEST_F(BenchmarkScene, ReplayOfTheCellDraws)
{
    Rng rng(42u);
    long draws = 0;
    // Counts two 32-bit draws for each double. The comparison with a fresh generator at the end
    // proves that figure.
    const auto next = [&] {
        draws += 2;
        return rng.canonical_double();
    };
    std::vector<std::pair<int, int>> skipped;
    std::size_t index = 1;
    for (int a = -11; a <= 10; ++a) {
        for (int b = -11; b <= 10; ++b) {
            // The order of these three draws is part of what is tested: the choice of material,
            // then z, then x. Swapping any two would give other spheres from the same seed.
            const double choose = next();
            const double cz = b + 0.9 * next();
            const double cx = a + 0.9 * next();
            bool keep = true;
            // The x positions of the three large spheres, which all have z = 0. The distance is
            // horizontal and leaves height out.
            for (const double sx : {4.0, 0.0, -4.0}) {
                const double distance = std::sqrt((cx - sx) * (cx - sx) + cz * cz);
                // No cell may come near the 0.9 limit, so a rounding difference can't change which
                // cells are skipped.
                EXPECT_GT(std::fabs(distance - 0.9), 0.04) << "cell " << a << "," << b;
                keep = keep && distance > 0.9;
            }
            if (!keep) {
                // A skipped cell has used its three draws but takes none for a material, and index
                // stays put, so the next kept cell gets the next object.
                skipped.emplace_back(a, b);
                continue;
            }
            SCOPED_TRACE(testing::Message() << "cell " << a << "," << b);
            const Sphere& sphere = sphere_at(*scene, index++);
            expect_vec_eq(sphere.centre, {cx, 0.2, cz});
            if (choose < 0.65) {
                double r[6];
                for (double& v : r)
                    v = next();
                const auto* m = material_of<Lambertian>(sphere);
                ASSERT_NE(m, nullptr);
                // The draws fill the components from last to first: z takes r[0] and r[3], x takes
                // r[2] and r[5].
                expect_vec_eq(m->albedo, {r[2] * r[5], r[1] * r[4], r[0] * r[3]});
            } else if (choose < 0.85) {
                // Declarators in one declaration are evaluated from left to right, so g1 is the
                // first draw. It goes to z, as with the diffuse colours.
                const double g1 = next(), g2 = next(), g3 = next(), h = next();
                const auto* m = material_of<Metal>(sphere);
                ASSERT_NE(m, nullptr);
                expect_vec_eq(m->albedo, {0.5 + 0.5 * g3, 0.5 + 0.5 * g2, 0.5 + 0.5 * g1});
                EXPECT_EQ(m->roughness, 0.5 * h);
            } else {
                // Glass needs no draws beyond the three of its cell.
                EXPECT_NE(material_of<Dielectric>(sphere), nullptr);
            }
        }
    }
    // 22 * 22 = 484 cells less 7 skipped leaves 477 spheres, and index started at 1.
    EXPECT_EQ(index, 478u);
    EXPECT_EQ(skipped,
              (std::vector<std::pair<int, int>>{{-5, 0}, {-4, 0}, {-1, -1}, {-1, 0}, {3, -1}, {3, 0}, {4, 0}}));
    // Two per double: 484 cells * 3, 303 diffuse * 6 and 102 metal * 4 make 1452 + 1818 + 408 =
    // 3678 doubles, or 7356 draws.
    EXPECT_EQ(draws, 7356);

    Rng fresh(42u);
    for (int i = 0; i < 7356; ++i)
        fresh.next_u32();
    EXPECT_EQ(rng, fresh);
}

TEST_F(BenchmarkScene, CameraIsTheBenchmarkView)
{
    Camera expected;
    expected.initialise();
    const Camera& camera = scene->camera;
    EXPECT_EQ(camera.image_width, 1920);
    EXPECT_EQ(camera.image_height, 1080);
    EXPECT_EQ(camera.vertical_fov, 20.0);
    expect_vec_eq(camera.position, {13, 2, 3});
    expect_vec_eq(camera.first_pixel_centre, expected.first_pixel_centre);
    expect_vec_eq(camera.pixel_step_across, expected.pixel_step_across);
    expect_vec_eq(camera.pixel_step_down, expected.pixel_step_down);
}

TEST_F(BenchmarkScene, TwoBuildsAreIdentical)
{
    // Both scenes are alive during the comparison, so differing material pointers really mean
    // separate objects and not a reused address.
    const Scene other = build_benchmark_scene();
    ASSERT_EQ(other.world.objects.size(), scene->world.objects.size());
    for (std::size_t i = 0; i < other.world.objects.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        const Sphere& a = sphere_at(*scene, i);
        const Sphere& b = sphere_at(other, i);
        expect_vec_eq(a.centre, b.centre);
        EXPECT_EQ(a.radius, b.radius);
        EXPECT_NE(a.material, b.material); // fresh materials, never shared
        if (const auto* m = material_of<Lambertian>(a)) {
            ASSERT_NE(material_of<Lambertian>(b), nullptr);
            expect_vec_eq(m->albedo, material_of<Lambertian>(b)->albedo);
        } else if (const auto* m = material_of<Metal>(a)) {
            ASSERT_NE(material_of<Metal>(b), nullptr);
            expect_vec_eq(m->albedo, material_of<Metal>(b)->albedo);
            EXPECT_EQ(m->roughness, material_of<Metal>(b)->roughness);
        } else if (material_of<Dielectric>(a)) {
            EXPECT_NE(material_of<Dielectric>(b), nullptr);
        }
    }
    expect_vec_eq(other.camera.first_pixel_centre, scene->camera.first_pixel_centre);
}

} // namespace
} // namespace tessaron

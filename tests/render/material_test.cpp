/*
 * Exercises each material's scatter() on hand-made hit records, without a scene or camera.
 * scatter() takes the incoming ray, the hit and a generator, writes the attenuation and scattered
 * ray, and returns whether the path goes on. Many tests make the expected draws on a copy of the
 * generator, or on one rebuilt from the same seed, and then require both to be equal. That fixes
 * the number of draws as well as the direction, which matters because later bounces use the same
 * generator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "render/material.h"

namespace tessaron {
namespace {

// Gives the state that a generator with this seed reaches after the stated number of raw 32-bit
// outputs.
Rng advanced(std::uint32_t seed, int draws)
{
    Rng rng(seed);
    for (int i = 0; i < draws; ++i)
        rng.next_u32();
    return rng;
}

// The distance t stays at 1.0, as the tests vary only the point, the normal and the side. Glass
// picks its refraction ratio by the side.
HitRecord hit_at(Vec3 point, Vec3 normal, bool from_outside = true)
{
    HitRecord record;
    record.point = point;
    record.normal = normal;
    record.t = 1.0;
    record.from_outside = from_outside;
    return record;
}

void expect_vec_near(const Vec3& actual, const Vec3& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Material, DiffuseKindsScatterAlongNormalPlusOneUnitVector)
{
    const Lambertian lambertian({0.3, 0.4, 0.5});
    const CheckerBoard checker({0.9, 0.9, 0.9}, {0.2, 0.2, 0.2}, 1.0);
    const Material* materials[] = {&lambertian, &checker};
    for (const Material* material : materials) {
        const Vec3 normal{0.0, 1.0, 0.0};
        Rng rng(11u);
        Rng replay = rng;
        const Vec3 v = replay.random_unit_vector();
        Vec3 attenuation;
        Ray scattered;
        ASSERT_TRUE(
            material->scatter({{0, 5, 0}, {0, -1, 0}}, hit_at({0.5, 0, 0.5}, normal), attenuation, scattered, rng));
        expect_vec_near(scattered.origin, {0.5, 0, 0.5}, 0.0);
        // Exact comparison works because the material adds the same two doubles and leaves the sum
        // unnormalised.
        EXPECT_EQ(scattered.direction.x, normal.x + v.x);
        EXPECT_EQ(scattered.direction.y, normal.y + v.y);
        EXPECT_EQ(scattered.direction.z, normal.z + v.z);
        EXPECT_EQ(rng, replay);
        expect_vec_near(material->emission(), {0, 0, 0}, 0.0);
    }
    Vec3 attenuation;
    Ray scattered;
    Rng rng(1u);
    lambertian.scatter({}, hit_at({}, {0, 1, 0}), attenuation, scattered, rng);
    expect_vec_near(attenuation, {0.3, 0.4, 0.5}, 0.0);
}

TEST(Material, DiffuseDirectionFallsBackToNormalWhenTheDrawCancelsIt)
{
    // Point the normal exactly against the vector the generator is about to draw.
    const Lambertian lambertian({0.5, 0.5, 0.5});
    const CheckerBoard checker({0.9, 0.9, 0.9}, {0.2, 0.2, 0.2}, 1.0);
    const Material* materials[] = {&lambertian, &checker};
    for (const Material* material : materials) {
        for (const std::uint32_t seed : {3u, 42u, 1000u}) {
            Rng rng(seed);
            Rng peek = rng;
            // normal + v is then exactly zero, which is no direction at all, so the material has
            // to return the normal itself. The draw still counts, as the generator check below
            // confirms.
            const Vec3 normal = -peek.random_unit_vector();
            Vec3 attenuation;
            Ray scattered;
            ASSERT_TRUE(material->scatter({}, hit_at({1, 2, 3}, normal), attenuation, scattered, rng));
            EXPECT_EQ(scattered.direction.x, normal.x);
            EXPECT_EQ(scattered.direction.y, normal.y);
            EXPECT_EQ(scattered.direction.z, normal.z);
            EXPECT_EQ(rng, peek);
        }
    }
}

TEST(Material, CheckerBoardParityInTheHorizontalPlane)
{
    struct Case {
        double x, z, scale;
        bool even;
    };
    // A square is even when floor(x * scale) + floor(z * scale) is even. Scale multiplies: 0.25
    // and 0.75 at 2.0 become 0.5 and 1.5, and 0 + 1 is odd. Floor rather than truncation matters
    // below zero: 999.5 and -999.5 give 999 - 1000 = -1, odd, where truncation would give 0, even.
    const Case cases[] = {
        {0.5, 0.5, 1.0, true},    {-0.5, 0.5, 1.0, false},     {-0.5, -0.5, 1.0, true}, {1.5, 0.5, 1.0, false},
        {0.25, 0.75, 2.0, false}, {999.5, -999.5, 1.0, false}, {-2.5, 0.0, 1.0, false},
    };
    const Vec3 even{0.9, 0.9, 0.9};
    const Vec3 odd{0.2, 0.2, 0.2};
    for (const Case& c : cases) {
        const CheckerBoard checker(even, odd, c.scale);
        for (const double y : {-1000.0, 0.0, 0.3, 17.0}) {
            SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << y << ", " << c.z << ") scale " << c.scale);
            Rng rng(1u);
            Vec3 attenuation;
            Ray scattered;
            checker.scatter({}, hit_at({c.x, y, c.z}, {0, 1, 0}), attenuation, scattered, rng);
            EXPECT_EQ(attenuation.x, c.even ? even.x : odd.x);
        }
    }
}

TEST(Material, CheckerBoardToleratesPointsBeyondThirtyTwoBits)
{
    const CheckerBoard checker({1, 1, 1}, {0, 0, 0}, 1.0);
    // Converting NaN, or a double outside an integer type's range, to that type is undefined in
    // C++, and 1e12 is far beyond 32 bits. Only the return value is checked, so the colour of such
    // points is left open.
    for (const double x : {1e12, -1e12, std::numeric_limits<double>::quiet_NaN()}) {
        Rng rng(1u);
        Vec3 attenuation;
        Ray scattered;
        EXPECT_TRUE(checker.scatter({}, hit_at({x, 0, 0.5}, {0, 1, 0}), attenuation, scattered, rng));
    }
}

TEST(Material, MetalStoresRoughnessCappedAtOne)
{
    struct Case {
        double given, stored;
    };
    // NaN must come out as 1.0 too, so a rewrite of the cap has to keep that result although NaN
    // compares false with 1.0 either way.
    const Case cases[] = {{0.0, 0.0}, {0.3, 0.3}, {0.999, 0.999},
                          {1.0, 1.0}, {2.5, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(Metal({1, 1, 1}, c.given).roughness, c.stored) << c.given;
}

TEST(Material, PerfectMirrorStillDrawsOneUnitVector)
{
    const Metal mirror({0.7, 0.6, 0.5}, 0.0);
    Rng rng(8u);
    Rng replay = rng;
    replay.random_unit_vector();
    Vec3 attenuation;
    Ray scattered;
    // The incoming direction has length 2.83, yet the result must have length 1: reflection turns
    // {2, -2, 0} into {2, 2, 0}, which normalises to sqrt(0.5) in x and y.
    const Ray incoming{{-1, 1, 0}, {2, -2, 0}};
    ASSERT_TRUE(mirror.scatter(incoming, hit_at({0, 0, 0}, {0, 1, 0}), attenuation, scattered, rng));
    EXPECT_EQ(rng, replay);
    expect_vec_near(scattered.direction, {std::sqrt(0.5), std::sqrt(0.5), 0});
    expect_vec_near(attenuation, {0.7, 0.6, 0.5}, 0.0);
}

TEST(Material, RoughMetalEndsPathsPerturbedIntoTheSurface)
{
    // Grazing reflection: the perturbation's sign along the normal decides.
    const Metal metal({1, 1, 1}, 1.0);
    const Ray grazing{{-1, 0.01, 0}, {1, -0.01, 0}};
    int ended = 0;
    int continued = 0;
    for (std::uint32_t seed = 0; seed < 64; ++seed) {
        Rng rng(seed);
        Rng peek = rng;
        const Vec3 v = peek.random_unit_vector();
        // The unit reflection has y of about 0.01 and the perturbation adds v.y, so the path goes
        // on when the sum is positive. Skipping |v.y| below 0.1 lets the sign of v.y alone decide.
        if (std::fabs(v.y) < 0.1)
            continue;
        Vec3 attenuation;
        Ray scattered;
        const bool goes_on = metal.scatter(grazing, hit_at({0, 0, 0}, {0, 1, 0}), attenuation, scattered, rng);
        EXPECT_EQ(goes_on, v.y > 0.0) << "seed " << seed;
        EXPECT_NEAR(scattered.direction.length(), 1.0, 1e-12);
        (goes_on ? continued : ended) += 1;
    }
    EXPECT_GT(ended, 0);
    EXPECT_GT(continued, 0);
}

TEST(Material, GlassHeadOnReflectsOnlyBelowSchlickReflectance)
{
    // From outside, ratio 1/1.5, cos 1: R = r0 = 0.04 exactly enough for the draws here.
    const Dielectric glass(1.5);
    const Ray incoming{{0, 0, 5}, {0, 0, -2}};
    const HitRecord record = hit_at({0, 0, 1}, {0, 0, 1}, true);
    bool saw_reflection = false;
    bool saw_refraction = false;
    for (std::uint32_t seed = 0; seed < 400 && !(saw_reflection && saw_refraction); ++seed) {
        Rng rng(seed);
        const double p = Rng(seed).canonical_double();
        Vec3 attenuation;
        Ray scattered;
        ASSERT_TRUE(glass.scatter(incoming, record, attenuation, scattered, rng));
        EXPECT_EQ(rng, advanced(seed, 2));
        expect_vec_near(attenuation, {1, 1, 1}, 0.0);
        // r0 = ((1 - 1.5) / (1 + 1.5))^2 = 0.04, and at cos 1 Schlick's added term vanishes. Draws
        // between 0.0399 and 0.0401 are not judged, so rounding in the reflectance cannot decide
        // the outcome.
        if (p < 0.0399) {
            saw_reflection = true;
            expect_vec_near(scattered.direction, {0, 0, 1});
        } else if (p > 0.0401) {
            saw_refraction = true;
            expect_vec_near(scattered.direction, {0, 0, -1});
        }
    }
    EXPECT_TRUE(saw_reflection);
    EXPECT_TRUE(saw_refraction);
}

TEST(Material, GlassTotalInternalReflectionDrawsNothing)
{
    // Inside the glass (ratio 1.5) at sin = 0.894 > 1/1.5.
    const Dielectric glass(1.5);
    Rng rng(77u);
    Vec3 attenuation;
    Ray scattered;
    ASSERT_TRUE(
        glass.scatter({{-1, 0.5, 0}, {1, -0.5, 0}}, hit_at({0, 0, 0}, {0, 1, 0}, false), attenuation, scattered, rng));
    // ratio * sin = 1.5 * 0.894 = 1.34 is above 1, so no refracted ray exists and nothing is left
    // to chance.
    EXPECT_EQ(rng, Rng(77u));
    expect_vec_near(scattered.direction, Vec3{1, 0.5, 0} / std::sqrt(1.25));
}

TEST(Material, GlassRefractionBendsBySnellsLaw)
{
    // 45 degrees into glass: sin out = sin in / 1.5, for draws that refract.
    const Dielectric glass(1.5);
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        Rng rng(seed);
        Vec3 attenuation;
        Ray scattered;
        glass.scatter({{-1, 1, 0}, {1, -1, 0}}, hit_at({0, 0, 0}, {0, 1, 0}, true), attenuation, scattered, rng);
        if (scattered.direction.y > 0)
            continue; // reflected
        const Vec3 d = scattered.direction / scattered.direction.length();
        // The part along the surface shrinks from 0.7071 to 0.7071 / 1.5 = 0.4714.
        EXPECT_NEAR(d.x, std::sqrt(0.5) / 1.5, 1e-12);
        EXPECT_NEAR(scattered.direction.length(), 1.0, 1e-12);
    }
}

TEST(Material, EmissiveAbsorbsAndGivesOffItsColour)
{
    const Emissive light({4, 2, 0.5});
    Rng rng(3u);
    // The nines are markers: for a light, scatter() returns false without touching its outputs, so
    // a caller must not take them for results.
    Vec3 attenuation{9, 9, 9};
    Ray scattered{{9, 9, 9}, {9, 9, 9}};
    EXPECT_FALSE(light.scatter({{0, 0, 0}, {1, 0, 0}}, hit_at({1, 0, 0}, {-1, 0, 0}), attenuation, scattered, rng));
    expect_vec_near(attenuation, {9, 9, 9}, 0.0);
    expect_vec_near(scattered.origin, {9, 9, 9}, 0.0);
    EXPECT_EQ(rng, Rng(3u));
    expect_vec_near(light.emission(), {4, 2, 0.5}, 0.0);
}

} // namespace
} // namespace tessaron

/*
 * Tests ray intersection for a single sphere and for a list of them, mostly with rays along the x
 * axis whose roots can be worked out by hand. Two rules run through the tests: a hit must lie
 * strictly inside the given range, and the caller's record is written on a hit but left alone on a
 * miss. To see the second, a test passes in a record filled with marker values and compares it
 * afterwards. The two shared materials tell which sphere a hit came from.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

#include "render/hittable_list.h"
#include "render/material.h"
#include "render/sphere.h"

namespace tessaron {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Compared by pointer, not by colour, so a record must hold this very object to pass.
const auto red = std::make_shared<Lambertian>(Vec3{1.0, 0.0, 0.0});
const auto blue = std::make_shared<Lambertian>(Vec3{0.0, 0.0, 1.0});

// Allows a difference of a few units in the last place, as the values come out of square roots and
// divisions.
void expect_vec_eq(const Vec3& actual, const Vec3& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.z, expected.z);
}

// A record filled with values no intersection produces, to see whether it was written.
HitRecord sentinel_record()
{
    HitRecord record;
    record.point = {7.0, 7.0, 7.0};
    record.normal = {8.0, 8.0, 8.0};
    // Blue because the spheres in the miss tests are red: a material written by mistake would
    // show.
    record.material = blue;
    record.t = -42.0;
    record.from_outside = true;
    return record;
}

void expect_untouched(const HitRecord& record)
{
    const HitRecord s = sentinel_record();
    EXPECT_EQ(record.point.x, s.point.x);
    EXPECT_EQ(record.normal.y, s.normal.y);
    EXPECT_EQ(record.material, s.material);
    EXPECT_EQ(record.t, s.t);
    EXPECT_EQ(record.from_outside, s.from_outside);
}

// One row of the table. The normal and from_outside are read only when t holds a value, so the
// rows for misses leave them at neutral values.
struct HitCase {
    const char* name;
    Vec3 centre;
    double radius;
    Ray ray;
    HitRange range;
    std::optional<double> t; // empty: no hit
    // Faces against the ray, so it points inwards when the ray meets the surface from inside.
    Vec3 normal;
    bool from_outside;
};

TEST(Sphere, IntersectCases)
{
    // For the unit sphere at the origin, a ray from x = -5 with direction 1 has roots 4 and 6;
    // with direction 2 they halve to 2 and 3. Both bounds are excluded: a range starting at 4
    // gives 6, where the ray leaves and the normal is turned round, while a range from 4 to 6
    // gives nothing. A ray leaving from the surface has roots 0 and -2, both below 0.001. Zero and
    // NaN directions must count as misses.
    const HitCase cases[] = {
        {"from outside, nearer root", {0, 0, 0}, 1, {{-5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, 4.0, {-1, 0, 0}, true},
        {"unnormalised direction", {0, 0, 0}, 1, {{-5, 0, 0}, {2, 0, 0}}, {0.001, 1e30}, 2.0, {-1, 0, 0}, true},
        {"from inside, far root, normal to centre",
         {0, 0, 0},
         1,
         {{0, 0, 0}, {1, 0, 0}},
         {0.001, 1e30},
         1.0,
         {-1, 0, 0},
         false},
        {"near root equal to min gives far root",
         {0, 0, 0},
         1,
         {{-5, 0, 0}, {1, 0, 0}},
         {4.0, 1e30},
         6.0,
         {-1, 0, 0},
         false},
        {"near root equal to max is no hit", {0, 0, 0}, 1, {{-5, 0, 0}, {1, 0, 0}}, {0.0, 4.0}, {}, {}, false},
        {"both roots on the bounds", {0, 0, 0}, 1, {{-5, 0, 0}, {1, 0, 0}}, {4.0, 6.0}, {}, {}, false},
        {"sphere behind the ray", {0, 0, 0}, 1, {{5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, {}, {}, false},
        {"clear miss", {0, 3, 0}, 1, {{-5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, {}, {}, false},
        {"surface the ray starts from is skipped",
         {0, 0, 0},
         1,
         {{-1, 0, 0}, {-1, 0, 0}},
         {0.001, 1e30},
         {},
         {},
         false},
        {"zero direction", {0, 0, 0}, 1, {{-5, 0, 0}, {0, 0, 0}}, {0.001, 1e30}, {}, {}, false},
        {"NaN discriminant", {0, 0, 0}, 1, {{-5, 0, 0}, {nan, 0, 0}}, {0.001, 1e30}, {}, {}, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Sphere sphere(c.centre, c.radius, red);
        HitRecord record = sentinel_record();
        const bool hit = sphere.intersect(c.ray, c.range, record);
        // Fatal, because the lines below read c.t, which is empty for a miss.
        ASSERT_EQ(hit, c.t.has_value());
        if (!hit) {
            expect_untouched(record);
            continue;
        }
        EXPECT_DOUBLE_EQ(record.t, *c.t);
        expect_vec_eq(record.point, c.ray.at(*c.t));
        expect_vec_eq(record.normal, c.normal);
        EXPECT_EQ(record.from_outside, c.from_outside);
        EXPECT_EQ(record.material, red);
    }
}

TEST(Sphere, TangentRayHitsAtTheTouchingPoint)
{
    // Discriminant exactly zero: t = h / a.
    const Sphere sphere({0, 1, 0}, 1, red);
    HitRecord record;
    ASSERT_TRUE(sphere.intersect({{-5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, record));
    // The sphere touches the x axis at the origin, 5 units from the start of the ray.
    EXPECT_EQ(record.t, 5.0);
    expect_vec_eq(record.point, {0, 0, 0});
    // The two roots coincide at 5, so excluding the upper bound leaves no other root to fall back
    // on.
    EXPECT_FALSE(sphere.intersect({{-5, 0, 0}, {1, 0, 0}}, {0.001, 5.0}, record));
}

// A negative radius is kept with its sign, neither rejected nor made positive.
TEST(Sphere, StoresRadiusUnchanged) { EXPECT_EQ(Sphere({0, 0, 0}, -2.5, red).radius, -2.5); }

TEST(HittableList, EmptyListMissesAndLeavesRecord)
{
    const HittableList empty;
    HitRecord record = sentinel_record();
    EXPECT_FALSE(empty.intersect({{0, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, record));
    expect_untouched(record);
}

// Unlike the empty list, this one has a sphere to try: it spans y = 4 to 6, well clear of a ray at
// y = 0.
TEST(HittableList, MissLeavesRecord)
{
    HittableList list;
    list.add(std::make_shared<Sphere>(Vec3{0, 5, 0}, 1.0, red));
    HitRecord record = sentinel_record();
    EXPECT_FALSE(list.intersect({{-5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, record));
    expect_untouched(record);
}

// The near sphere is hit at t = 4 and the far one at 14. Adding them both ways round shows that a
// later, farther hit doesn't replace a nearer one, and that a later, nearer one does.
TEST(HittableList, NearestHitWinsWhateverTheOrder)
{
    for (const bool near_first : {true, false}) {
        HittableList list;
        const auto near = std::make_shared<Sphere>(Vec3{0, 0, 0}, 1.0, red);
        const auto far = std::make_shared<Sphere>(Vec3{10, 0, 0}, 1.0, blue);
        list.add(near_first ? near : far);
        list.add(near_first ? far : near);
        HitRecord record;
        ASSERT_TRUE(list.intersect({{-5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, record));
        EXPECT_EQ(record.t, 4.0);
        EXPECT_EQ(record.material, red);
    }
}

// Both spheres give t = 4, so nothing but the order of adding can decide. This agrees with the
// excluded upper bound: a hit at 4 is outside a range that ends at 4.
TEST(HittableList, EqualHitsGoToTheFirstAdded)
{
    HittableList list;
    list.add(std::make_shared<Sphere>(Vec3{0, 0, 0}, 1.0, red));
    list.add(std::make_shared<Sphere>(Vec3{0, 0, 0}, 1.0, blue));
    HitRecord record;
    ASSERT_TRUE(list.intersect({{-5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, record));
    EXPECT_EQ(record.t, 4.0);
    EXPECT_EQ(record.material, red);
}

TEST(HittableList, RecordHoldsOnlyItsOwnMaterialReference)
{
    const auto material = std::make_shared<Lambertian>(Vec3{0.5, 0.5, 0.5});
    HittableList list;
    list.add(std::make_shared<Sphere>(Vec3{0, 0, 0}, 1.0, material));
    list.add(std::make_shared<Sphere>(Vec3{3, 0, 0}, 1.0, material));
    // Taken after both spheres are added, so the references they hold are already in the figure.
    const long before = material.use_count();
    {
        // Lives in its own block so that its reference is gone before the last check.
        HitRecord record;
        ASSERT_TRUE(list.intersect({{-5, 0, 0}, {1, 0, 0}}, {0.001, 1e30}, record));
        EXPECT_EQ(material.use_count(), before + 1); // scratch released, one reference in record
    }
    EXPECT_EQ(material.use_count(), before);
}

} // namespace
} // namespace tessaron

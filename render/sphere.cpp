#include "render/sphere.h"

#include <cmath>

namespace tessaron {
namespace {

// Out of line because almost every test is a miss: the test itself then needs
// so few registers that a Windows build saves none of the callee-saved ones
// around each of the hundreds of calls a ray makes. Reached by a tail call,
// so the test needs no stack frame either: a Windows build cannot set one up
// only on the rare path that calls, and would otherwise adjust the stack
// pointer at every test, miss or hit.
[[gnu::noinline]] bool record_hit(const Sphere& sphere, const Ray& ray, double t, HitRecord& record)
{
    record.t = t;
    record.point = ray.at(t);
    const Vec3 outward = (record.point - sphere.centre) / sphere.radius;
    record.from_outside = dot(ray.direction, outward) < 0.0;
    record.normal = record.from_outside ? outward : -outward;
    record.material = sphere.material;
    return true;
}

} // namespace

bool Sphere::intersect(const Ray& ray, const HitRange& range, HitRecord& record) const
{
    // In the order that keeps the fewest values alive at once.
    const Vec3 oc = centre - ray.origin;
    const double c = oc.length_squared() - radius * radius;
    const double h = dot(ray.direction, oc);
    const double a = ray.direction.length_squared();
    const double d = h * h - a * c;
    if (!(d >= 0.0)) // negative or NaN
        return false;

    const double s = std::sqrt(d);
    double t = (h - s) / a;
    if (!range.contains(t)) {
        t = (h + s) / a;
        if (!range.contains(t))
            return false;
    }
    return record_hit(*this, ray, t, record);
}

} // namespace tessaron

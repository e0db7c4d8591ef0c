#include "render/sphere.h"

#include <cmath>

namespace tessaron {

bool Sphere::intersect(const Ray& ray, HitRange range, HitRecord& record) const
{
    const Vec3 oc = centre - ray.origin;
    const double a = ray.direction.length_squared();
    const double h = dot(ray.direction, oc);
    const double c = oc.length_squared() - radius * radius;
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

    record.t = t;
    record.point = ray.at(t);
    const Vec3 outward = (record.point - centre) / radius;
    record.from_outside = dot(ray.direction, outward) < 0.0;
    record.normal = record.from_outside ? outward : -outward;
    record.material = material;
    return true;
}

} // namespace tessaron

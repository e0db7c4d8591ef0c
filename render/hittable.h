#pragma once

#include <memory>

#include "render/ray.h"
#include "render/vec3.h"

namespace tessaron {

class Material;

// Open interval of the ray parameter: a root equal to either bound is no hit.
struct HitRange {
    double min = 0.0;
    double max = 0.0;

    constexpr bool contains(double t) const { return min < t && t < max; }
};

struct HitRecord {
    Vec3 point;
    Vec3 normal; // unit length, always against the incoming ray
    std::shared_ptr<const Material> material;
    double t = 0.0;
    bool from_outside = false;
};

class Hittable {
public:
    virtual ~Hittable() = default;

    // Writes record only on a hit.
    virtual bool intersect(const Ray& ray, const HitRange& range, HitRecord& record) const = 0;
};

} // namespace tessaron

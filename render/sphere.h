/*
 * A sphere that rays are tested against, sharing ownership of its material.
 */
#pragma once

#include <memory>

#include "render/hittable.h"

namespace tessaron {

class Sphere final : public Hittable {
public:
    Sphere(Vec3 centre, double radius, std::shared_ptr<const Material> material)
        : centre(centre), radius(radius), material(std::move(material))
    {}

    bool intersect(const Ray& ray, const HitRange& range, HitRecord& record) const override;

    Vec3 centre;
    // Must not be zero: record_hit divides by it for the normal.
    double radius;
    std::shared_ptr<const Material> material;
};

} // namespace tessaron

#pragma once

#include <memory>
#include <vector>

#include "render/hittable.h"

namespace tessaron {

// The whole world: no acceleration structure, every ray meets every object in
// the order the objects were added.
class HittableList final : public Hittable {
public:
    void add(std::shared_ptr<const Hittable> object) { objects.push_back(std::move(object)); }

    bool intersect(const Ray& ray, const HitRange& range, HitRecord& record) const override;

    std::vector<std::shared_ptr<const Hittable>> objects;
};

} // namespace tessaron

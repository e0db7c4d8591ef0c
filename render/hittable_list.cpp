#include "render/hittable_list.h"

namespace tessaron {

bool HittableList::intersect(const Ray& ray, HitRange range, HitRecord& record) const
{
    HitRecord scratch;
    bool hit_any = false;
    double closest = range.max;
    // The exclusive upper bound makes the first-added of two equal hits win.
    for (const auto& object : objects) {
        if (object->intersect(ray, HitRange{range.min, closest}, scratch)) {
            hit_any = true;
            closest = scratch.t;
            record = scratch;
        }
    }
    return hit_any;
}

} // namespace tessaron

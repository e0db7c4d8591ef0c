#include "render/hittable_list.h"

namespace tessaron {

bool HittableList::intersect(const Ray& ray, const HitRange& range, HitRecord& record) const
{
    HitRecord scratch;
    bool hit_any = false;
    // The exclusive upper bound makes the first-added of two equal hits win.
    HitRange nearer = range;
    for (const auto& object : objects) {
        if (object->intersect(ray, nearer, scratch)) {
            hit_any = true;
            nearer.max = scratch.t;
            record = scratch;
        }
    }
    return hit_any;
}

} // namespace tessaron

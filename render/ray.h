#pragma once

#include "render/vec3.h"

namespace tessaron {

// The direction is never normalised: the point at t is origin + t * direction.
struct Ray {
    Vec3 origin;
    Vec3 direction;

    constexpr Vec3 at(double t) const { return origin + t * direction; }
};

} // namespace tessaron

#pragma once

#include "render/camera.h"
#include "render/hittable_list.h"

namespace tessaron {

struct Scene {
    HittableList world;
    Camera camera;
};

// The fixed benchmark scene: 482 spheres drawn from seed 42, and its camera.
Scene build_benchmark_scene();

} // namespace tessaron

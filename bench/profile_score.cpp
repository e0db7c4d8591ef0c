#include "bench/profile_score.h"

#include <cmath>

#include "bench/workloads.h"

namespace tessaron {
namespace {

double total_rays(const KnownImage& image)
{
    double rays = 0.0;
    for (const KnownTile& tile : image.tiles)
        rays += static_cast<double>(tile.rays);
    return rays;
}

BenchmarkConfig config_of(const Workload& workload)
{
    BenchmarkConfig config;
    config.width = workload.width;
    config.height = workload.height;
    config.samples_per_pixel = workload.samples_per_pixel;
    config.max_depth = workload.max_depth;
    config.tile_size = workload_tile_size;
    return config;
}

} // namespace

double work_ratio(const KnownImage& workload, const KnownImage& standard)
{
    const double standard_rays = total_rays(standard);
    return standard_rays > 0.0 ? total_rays(workload) / standard_rays : 0.0;
}

double scaled_score(double seconds, double ratio)
{
    if (!(seconds > 0.0))
        return 0.0;
    return 120000.0 / seconds * ratio;
}

double profile_work_ratio()
{
    static const double ratio = [] {
        // Measurement builds record a workload of their own, without a table:
        // their profile stays on the shipped standard's scale.
        const KnownImage* recorded = find_known_image(config_of(recorded_workload()));
        if (recorded == nullptr)
            recorded = find_known_image(config_of(standard_workload));
        return work_ratio(*find_known_image(config_of(profiled_workload())), *recorded);
    }();
    return ratio;
}

double profile_score(double seconds) { return scaled_score(seconds, profile_work_ratio()); }

} // namespace tessaron

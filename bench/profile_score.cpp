/*
 * Puts the time of a profile run on the standard score's scale: the rays in the known images'
 * tables give the ratio of work, which then multiplies 120000 / seconds.
 */
#include "bench/profile_score.h"

#include <cmath>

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
    // Negated because every comparison with NaN is false: seconds <= 0.0 would let NaN through.
    if (!(seconds > 0.0))
        return 0.0;
    // 10 seconds at a ratio of 0.0625 score 12000 * 0.0625 = 750.
    return 120000.0 / seconds * ratio;
}

double profile_work_ratio(const Workload& profiled, const Workload& recorded)
{
    const KnownImage* profile = find_known_image(config_of(profiled));
    const KnownImage* standard = find_known_image(config_of(recorded));
    // One of the known images must match standard_workload, as standard is dereferenced below.
    if (standard == nullptr)
        standard = find_known_image(config_of(standard_workload));
    return profile != nullptr ? work_ratio(*profile, *standard) : 0.0;
}

double profile_score(double seconds, double ratio) { return scaled_score(seconds, ratio); }

} // namespace tessaron

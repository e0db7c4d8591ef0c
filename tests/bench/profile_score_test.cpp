#include "bench/profile_score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaron {
namespace {

const KnownImage& known(std::int32_t width, std::int32_t height, std::int32_t samples, std::int32_t depth)
{
    BenchmarkConfig config;
    config.width = width;
    config.height = height;
    config.samples_per_pixel = samples;
    config.max_depth = depth;
    return *find_known_image(config);
}

// The images of the standard depth trace about as many rays per sample:
// their work is their samples' share of the standard's, within a few parts in
// ten thousand.
TEST(ProfileScore, EachImagesWorkIsItsShareOfTheStandardsSamples)
{
    const KnownImage& standard = known(1920, 1080, 128, 50);
    const struct {
        const KnownImage& image;
        double samples_share;
    } cases[] = {
        {standard, 1.0},
        {known(1920, 1080, 8, 50), 1.0 / 16},
        {known(480, 270, 16, 50), 1.0 / 128},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(work_ratio(c.image, standard) / c.samples_share, 1.0, 5e-4) << c.image.name;
    EXPECT_EQ(work_ratio(standard, standard), 1.0);
    // These tests are no test build of the programs: their profile is the profile workload.
    EXPECT_EQ(profile_work_ratio(), work_ratio(known(1920, 1080, 8, 50), standard));
}

// The workloads are the caller's: a test build profiles its own standard
// workload, on its own scale; a recorded workload without a table (a
// measurement build's) leaves the shipped standard's scale, and a profiled
// one without a table scores nothing rather than failing.
TEST(ProfileScore, TheRatioIsOfTheCallersWorkloads)
{
    const KnownImage& standard = known(1920, 1080, 128, 50);
    const Workload unknown{1000, 500, 3, 50};
    EXPECT_EQ(profile_work_ratio(test_workload, test_workload), 1.0);
    EXPECT_EQ(profile_work_ratio(profile_workload, unknown), work_ratio(known(1920, 1080, 8, 50), standard));
    EXPECT_EQ(profile_work_ratio(unknown, standard_workload), 0.0);
    EXPECT_DOUBLE_EQ(profile_score(2.0, 1.0), 60000.0);
}

// A profile step that goes at the pace of a standard run (the same rays a
// second) scores that run's score, whatever the pace.
TEST(ProfileScore, AtTheStandardsPaceTheStandardsScore)
{
    for (const double standard_seconds : {1000.0, 112.5, 37.0, 0.5}) {
        const double profile_seconds = standard_seconds * profile_work_ratio();
        EXPECT_NEAR(profile_score(profile_seconds), 120000.0 / standard_seconds, 1e-9 * 120000.0 / standard_seconds)
            << standard_seconds;
    }
    EXPECT_DOUBLE_EQ(scaled_score(2.0, 0.5), 30000.0);
    for (const double none : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(profile_score(none), 0.0) << none;
}

} // namespace
} // namespace tessaron

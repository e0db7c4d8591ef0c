#pragma once

#include <cstdint>

// The workloads, named once: what a run renders, whoever runs it. The scene
// and every random draw are fixed, so each of them gives the same bits on
// every machine. Those whose image is known have a table of fingerprints,
// bench/known_image_NAME.cpp, which tools/regenerate-known-image writes with
// the numbers it reads here (keep each workload on one line).
namespace tessaron {

struct Workload {
    std::int32_t width;
    std::int32_t height;
    std::int32_t samples_per_pixel;
    std::int32_t max_depth;
};

// Every run recorded in the history: its score is the one that compares machines.
inline constexpr Workload standard_workload{1920, 1080, 128, 50};
// The runner's --quick: a known image in seconds.
inline constexpr Workload quick_workload{480, 270, 16, 50};
// The standard workload of the programs' test builds, so that tests record a run in seconds.
inline constexpr Workload test_workload{192, 108, 1, 4};
// The profile's steps, which run it again and again at many thread counts: the
// standard image and its 2040 tiles (so that the tail stays as short) at a
// sixteenth of the samples. Never recorded in the history.
inline constexpr Workload profile_workload{1920, 1080, 8, 50};
// The tiles of every run, and of every known image's table.
inline constexpr std::int32_t workload_tile_size = 32;
// The most bounces a path may take. A path is traced recursively, one frame
// per bounce on its worker's stack, and a worker has the system's default
// stack: 2 MiB on Windows (the executable's reserve), on Linux the stack
// limit (8 MiB, usually; 2 MiB when unlimited). A bounce takes 304 bytes on
// x86-64 Linux and 368 on 64-bit ARM and on Windows, so the deepest path
// takes under 400 KB, a fifth of the smallest of those stacks
// (tests/bench/path_depth_test.cpp measures it on every build).
inline constexpr std::int32_t max_path_depth = 1000;

// The workload the programs run and record as their standard one. Test builds
// define TESSARON_SMALL_STANDARD_WORKLOAD so that the recording path can be
// exercised in seconds, and measurement builds (made by hand, see
// TESSARON_MEASURE_WORKLOAD in CMakeLists.txt) define a workload of their own
// at the standard depth; the shipped programs do neither.
constexpr Workload recorded_workload()
{
#if defined(TESSARON_MEASURE_WIDTH)
    return {TESSARON_MEASURE_WIDTH, TESSARON_MEASURE_HEIGHT, TESSARON_MEASURE_SAMPLES, standard_workload.max_depth};
#elif defined(TESSARON_SMALL_STANDARD_WORKLOAD)
    return test_workload;
#else
    return standard_workload;
#endif
}

// The workload the profile runs: the profile workload, or in the programs'
// test builds their small standard one, so that a profile takes seconds.
constexpr Workload profiled_workload()
{
#if defined(TESSARON_SMALL_STANDARD_WORKLOAD)
    return test_workload;
#else
    return profile_workload;
#endif
}

} // namespace tessaron

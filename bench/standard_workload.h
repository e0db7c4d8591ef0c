#pragma once

#include <cstdint>

#include "bench/benchmark_engine.h"

namespace tessaron {

// The workload of every run that is recorded in the history. Test builds of
// the programs define TESSARON_SMALL_STANDARD_WORKLOAD so that the recording
// path can be exercised in seconds; the shipped programs never do.
constexpr BenchmarkConfig standard_config(std::int32_t thread_count)
{
    BenchmarkConfig config;
#ifdef TESSARON_SMALL_STANDARD_WORKLOAD
    config.samples_per_pixel = 1;
    config.max_depth = 4;
    config.width = 192;
    config.height = 108;
#else
    config.samples_per_pixel = 128;
    config.max_depth = 50;
    config.width = 1920;
    config.height = 1080;
#endif
    config.tile_size = 32;
    config.thread_count = thread_count;
    return config;
}

} // namespace tessaron

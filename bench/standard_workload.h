#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "bench/benchmark_engine.h"
#include "bench/stability_test.h"
#include "bench/workloads.h"

namespace tessaron {

// The configuration of a run of workload on thread_count workers.
constexpr BenchmarkConfig workload_config(const Workload& workload, std::int32_t thread_count)
{
    BenchmarkConfig config;
    config.samples_per_pixel = workload.samples_per_pixel;
    config.max_depth = workload.max_depth;
    config.width = workload.width;
    config.height = workload.height;
    config.tile_size = workload_tile_size;
    config.thread_count = thread_count;
    return config;
}

// The configuration of every run that is recorded in the history: the
// recorded workload (the standard one in the shipped programs, see
// workloads.h) on thread_count workers.
constexpr BenchmarkConfig standard_config(std::int32_t thread_count)
{
    return workload_config(recorded_workload(), thread_count);
}

// Test builds only: the environment variable TESSARON_TEST_WRONG_TILES, a
// comma-separated list of tile indices, alters one byte of each of those
// tiles in a finished image before it is checked, so that tests can follow a
// wrong image through the programs. The shipped programs ignore it.
inline void apply_test_faults([[maybe_unused]] std::span<std::uint8_t> rgba,
                              [[maybe_unused]] const BenchmarkConfig& config)
{
#ifdef TESSARON_SMALL_STANDARD_WORKLOAD
    const char* list = std::getenv("TESSARON_TEST_WRONG_TILES");
    if (list == nullptr)
        return;
    const std::vector<Tile> tiles = make_tiles(config.width, config.height, config.tile_size);
    for (char* end = nullptr; *list != '\0'; list = *end == ',' ? end + 1 : end) {
        const long index = std::strtol(list, &end, 10);
        if (end == list)
            return;
        if (index < 0 || static_cast<std::size_t>(index) >= tiles.size())
            continue;
        const Tile& tile = tiles[static_cast<std::size_t>(index)];
        const std::size_t offset = (static_cast<std::size_t>(tile.y) * config.width + tile.x) * 4;
        if (offset < rgba.size())
            rgba[offset] ^= 1u;
    }
#endif
}

// Test builds only: the environment variable TESSARON_TEST_FAULTY_CPU=N
// makes every tile that a stability test renders on logical processor N come
// out wrong, so that tests can follow a faulty processor through the
// programs. The shipped programs hand the engine no fault.
inline TileFault test_tile_fault()
{
#ifdef TESSARON_SMALL_STANDARD_WORKLOAD
    static const long faulty = [] {
        const char* text = std::getenv("TESSARON_TEST_FAULTY_CPU");
        char* end = nullptr;
        const long number = text != nullptr ? std::strtol(text, &end, 10) : -1;
        return text != nullptr && end != text && *end == '\0' ? number : -1L;
    }();
    if (faulty >= 0)
        return [](std::uint32_t number) { return static_cast<long>(number) == faulty; };
#endif
    return nullptr;
}

} // namespace tessaron
